// expected_console.mjs - what log2tree writes for a log, built from the console texts and the echo labels.

// Branch names in declaration order: the 69 columns without std_Eacc.
export const COLUMNS = [
   'date', 'time', 'am_pm', 'Eacc', 'std_Eacc', 'Qo', 'std_Qo', 'Pinc_correct', 'std_Pinc_correct',
   'Pref_correct', 'std_Pref_correct', 'Pt_correct', 'std_Pt_correct', 'B_st', 'std_B_st', 'QL', 'std_QL',
   'Q0_st', 'std_Q0_st', 'Ploss', 'std_Ploss', 'B1', 'std_B1', 'B2', 'std_B2', 'Qext1', 'std_Qext1', 'Qext2',
   'std_Qext2', 'Frequency_Hz', 'tau', 'Rad_mR_hr', 'Pi_meas', 'Pr_meas', 'Pt_meas', 'ci', 'cr', 'ct',
   'PHOMA_meas', 'PHOMB_meas', 'cHOMA', 'cHOMB', 'PHOMA_correct', 'std_PHOMA_correct', 'PHOMB_correct',
   'std_PHOMB_correct', 'Qext_HOMA', 'std_Qext_HOMA', 'Qext_HOMB', 'std_Qext_HOMB', 'PHOMC_meas', 'PHOMD_meas',
   'cHOMC', 'cHOMD', 'PHOMC_correct', 'std_PHOMC_correct', 'PHOMD_correct', 'std_PHOMD_correct', 'Qext_HOMC',
   'std_Qext_HOMC', 'Qext_HOMD', 'std_Qext_HOMD', 'Dwr_Temp_from_P', 'Pres_0_100T', 'Pres_0_1000T', 'TcavTop_K',
   'TcavUpMid_K', 'TcavLoMid_K', 'TcavBot_K'
];
export const BRANCHES = COLUMNS.filter(name => name !== 'std_Eacc');

// Echo lines as [before the value, after the value]; the columns not listed show the value and five spaces.
const ECHO_LABELS = {
   date: ['', '   date'], time: ['time=', ''], am_pm: ['', '   am_pm  '], Eacc: ['', '   Eacc  '],
   std_Eacc: ['', ' std_Eacc    '], Qo: ['', ' Qo    '], std_Qo: ['', '  std_Qo    '],
   Pinc_correct: ['', '  Pinc_correct    '], std_Pinc_correct: ['', '   std_Pinc_correct  '],
   Pref_correct: ['', '  Pref_correct   '], std_Pref_correct: ['', ' std_Pref_correct    '],
   Pt_correct: ['', '  Pt_correct   '], std_Pt_correct: ['', '  std_Pt_correct   '], B_st: ['', '  B_st   '],
   std_B_st: ['', '  std_B_st    '], QL: ['', '   QL  '], std_QL: ['', ' std_QL    '], Q0_st: ['', '  Q0_st    '],
   std_Q0_st: ['', '  std_Q0_st   '], Ploss: ['', '   Ploss  '], Frequency_Hz: ['', '  Frequency_Hz   '],
   TcavTop_K: ['', '  TcavTop_K   '], TcavBot_K: ['', '  TcavBot_K    ']
};

export const NONNULL = '<non-null>';
export const NULL = '<null>';
export const STATE_LABELS = ['data_file    ', 'data_file before getline   ', 'data_file  after getline  '];

// A float as `std::cout << f` shows it: %g, six significant digits. JS rounds a tie at the sixth digit
// up where printf rounds it to even; the test values have no such ties.
export function formatFloat(v) {
   if (v === 0)
      return Object.is(v, -0) ? '-0' : '0';
   const exponent = Number(v.toExponential(5).split('e')[1]);
   const strip = s => (s.includes('.') ? s.replace(/0+$/, '').replace(/\.$/, '') : s);
   if (exponent >= -4 && exponent < 6)
      return strip(v.toFixed(5 - exponent));
   const mantissa = strip(v.toExponential(5).split('e')[0]);
   return `${mantissa}e${exponent < 0 ? '-' : '+'}${String(Math.abs(exponent)).padStart(2, '0')}`;
}

// The float32 that a token stands for. Math.fround(Number(...)) rounds twice (to double, then to
// float), which is exact for tokens of at most 9 significant digits; the test tokens have no more.
export const float32 = token => Math.fround(Number(token));

export function echoLines(tokens) {
   return COLUMNS.map((name, i) => {
      const [before, after] = ECHO_LABELS[name] ?? ['', '     '];
      const value = i < 3 ? tokens[i] : formatFloat(float32(tokens[i]));
      return before + value + after;
   });
}

// The console lines up to "End of File" of a run whose log opened; the tree summary follows them.
export function dialogue({ header, afterHeader = NONNULL, rows }) {
   const lines = [STATE_LABELS[0] + NONNULL, STATE_LABELS[1] + NONNULL, header, STATE_LABELS[2] + afterHeader];
   if (rows.length > 0)
      lines.push(...echoLines(rows[0]));
   lines.push('End of File');
   return lines;
}
