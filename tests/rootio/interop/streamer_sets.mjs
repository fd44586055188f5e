// streamer_sets.mjs - the class versions and checksums of the two consistent sets a file may carry.
//
// Read with JSROOT off ROOT-written files: the ROOT 6 set from a 6.06 file (the leaf classes that
// file lacks from a 6.14 one, whose leaf checksums equal the 6.06 ones where both have them), the
// ROOT 5 set from a 5.30 file. A file's infos must all come from one set.
export const streamerSets = {
   'ROOT 6.06': {
      TTree: [19, 1487116011], TNamed: [1, 3753331260], TObject: [1, 2417737773], TAttLine: [2, 2483504457],
      TAttFill: [2, 4292422290], TAttMarker: [2, 689802220], TBranch: [12, 1494256824], TLeaf: [2, 1830715730],
      TLeafI: [1, 2120920601], TLeafF: [1, 987602290], TLeafC: [1, 4226003699], TLeafO: [1, 44976339],
      TLeafB: [1, 253643614], TLeafS: [1, 353169103], TLeafL: [1, 3727820898], TLeafD: [1, 294553462],
      TList: [5, 1774568379], TSeqCollection: [0, 4234951622], TCollection: [3, 1474546588],
      TString: [2, 95257], TBranchRef: [1, 2325469249], TRefTable: [3, 2357812101], TObjArray: [3, 2845730130]
   },
   'ROOT 5.30': {
      TTree: [19, 170535154], TNamed: [1, 4226367353], TObject: [1, 1389979441], TAttLine: [1, 1369587346],
      TAttFill: [1, 1204118360], TAttMarker: [2, 4207747460], TBranch: [12, 2434581390], TLeaf: [2, 727988519],
      TLeafI: [1, 3495201397], TLeafF: [1, 1366318032], TLeafC: [1, 202902899], TLeafO: [1, 1504965593],
      TLeafB: [1, 777773410], TLeafS: [1, 1266195551], TLeafL: [1, 1952781680], TLeafD: [1, 158429150],
      TList: [5, 2043183783], TSeqCollection: [0, 3617197389], TCollection: [3, 2412858718],
      TString: [2, 95257], TVirtualIndex: [1, 3379928696], TBranchRef: [1, 2921943891],
      TRefTable: [3, 2891505210], TObjArray: [3, 4142581376]
   }
};

// The name of the set every info belongs to, or null when they belong to none or to a mix.
export function matchingSet(infos) {
   for (const [name, set] of Object.entries(streamerSets)) {
      if (infos.every(si => set[si.name] && set[si.name][0] === si.version && set[si.name][1] === si.checksum))
         return name;
   }
   return null;
}
