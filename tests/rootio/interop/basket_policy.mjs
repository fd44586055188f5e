// basket_policy.mjs - where ROOT ends the baskets of a single-leaf branch, from the entries' sizes.
//
// TBranch::Fill appends the entry, then writes the basket at once when
//    lnew + 2 * nsize + nbytes >= fBasketSize
// with lnew = key length + data bytes so far (this entry included), nbytes = this entry's size and
// nsize = 4 * entries in the basket for a branch with an entry-offset table (/C), else 0.
// TTree::Write then writes the last basket if it holds anything.

const fixedSizes = { B: 1, b: 1, O: 1, S: 2, s: 2, I: 4, i: 4, F: 4, L: 8, l: 8, D: 8 };

const tstringSize = n => (n > 254 ? 5 : 1) + n;

// Basket keys are always big keys (version 1004: 8-byte seeks), plus the 19-byte basket header.
export function basketKeyLen(branchName, treeName) {
   return 34 + tstringSize(7) + tstringSize(branchName.length) + tstringSize(treeName.length) + 19;
}

// textLengths: the byte length of each entry of a /C branch; ignored for fixed-size types.
// Returns fBasketEntry as ROOT leaves it after TTree::Write: [0, first entry of basket 1, ..., entries].
export function expectedBasketEntry({ type, branchName, treeName, entries, textLengths, basketSize = 32000 }) {
   const keyLen = basketKeyLen(branchName, treeName);
   const starts = [0];
   let lnew = keyLen;
   let nevbuf = 0;
   for (let e = 0; e < entries; ++e) {
      const nbytes = type === 'C' ? tstringSize(textLengths[e]) : fixedSizes[type];
      lnew += nbytes;
      nevbuf++;
      const nsize = type === 'C' ? 4 * nevbuf : 0;
      if (lnew + 2 * nsize + nbytes >= basketSize) {
         starts.push(e + 1);
         lnew = keyLen;
         nevbuf = 0;
      }
   }
   if (nevbuf > 0)
      starts.push(entries);
   return starts;
}
