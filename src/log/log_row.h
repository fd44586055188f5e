// log_row.h - the record that holds the current row of the measurement log, one field per column.
#ifndef LOG2TREE_LOG_ROW_H
#define LOG2TREE_LOG_ROW_H

#include "TString.h"

// Field names are the log's column names; their order is the column order of log_columns.
struct log_record {
   TString date;
   TString time;
   // A token ends at whitespace, so text like 10:30 AM fills two fields, time and this one.
   TString am_pm;
   // The first of 66 float fields. A parsed block stores them without the texts, so row k starts
   // at values[k * 66]: for k = 2, this field is values[132].
   float Eacc = 0;
   float std_Eacc = 0;
   float Qo = 0;
   float std_Qo = 0;
   float Pinc_correct = 0;
   float std_Pinc_correct = 0;
   float Pref_correct = 0;
   float std_Pref_correct = 0;
   float Pt_correct = 0;
   float std_Pt_correct = 0;
   float B_st = 0;
   float std_B_st = 0;
   float QL = 0;
   float std_QL = 0;
   float Q0_st = 0;
   float std_Q0_st = 0;
   float Ploss = 0;
   float std_Ploss = 0;
   float B1 = 0;
   float std_B1 = 0;
   float B2 = 0;
   float std_B2 = 0;
   float Qext1 = 0;
   float std_Qext1 = 0;
   float Qext2 = 0;
   float std_Qext2 = 0;
   // Position 30, where the run of value and std_ pairs breaks off, so code can't step through the
   // floats two at a time. A float has 24 significant bits: near 1.3e9 neighbouring values lie 128
   // apart.
   float Frequency_Hz = 0;
   float tau = 0;
   float Rad_mR_hr = 0;
   float Pi_meas = 0;
   float Pr_meas = 0;
   float Pt_meas = 0;
   float ci = 0;
   float cr = 0;
   float ct = 0;
   float PHOMA_meas = 0;
   float PHOMB_meas = 0;
   float cHOMA = 0;
   float cHOMB = 0;
   float PHOMA_correct = 0;
   float std_PHOMA_correct = 0;
   float PHOMB_correct = 0;
   float std_PHOMB_correct = 0;
   float Qext_HOMA = 0;
   float std_Qext_HOMA = 0;
   float Qext_HOMB = 0;
   float std_Qext_HOMB = 0;
   float PHOMC_meas = 0;
   float PHOMD_meas = 0;
   float cHOMC = 0;
   float cHOMD = 0;
   float PHOMC_correct = 0;
   float std_PHOMC_correct = 0;
   float PHOMD_correct = 0;
   float std_PHOMD_correct = 0;
   float Qext_HOMC = 0;
   float std_Qext_HOMC = 0;
   float Qext_HOMD = 0;
   float std_Qext_HOMD = 0;
   float Dwr_Temp_from_P = 0;
   float Pres_0_100T = 0;
   float Pres_0_1000T = 0;
   float TcavTop_K = 0;
   float TcavUpMid_K = 0;
   float TcavLoMid_K = 0;
   // Position 69 completes a row. Rows are told apart by token count, not by line feeds, so a line
   // one token short would take this value from the next line.
   float TcavBot_K = 0;
};

#endif
