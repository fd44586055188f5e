#!/bin/bash
#SBATCH --job-name=log2tree
#SBATCH --cpus-per-task=1
#SBATCH --mem=200M
#SBATCH --time=00:30:00
#SBATCH --output=log2tree-%A_%a.out
# slurm-array.sh - converts a list of logs on a Slurm cluster, one log per task of a job array: task N
# converts the log on line N of the list into NAME.root beside it (NAME.txt -> NAME.root).
#
#   find /data/cavity -name '*.txt' > logs.list
#   sbatch --array=1-$(wc -l < logs.list) examples/slurm-array.sh logs.list
#
# A task's output (the program's console dialogue and its messages) goes to log2tree-JOB_TASK.out;
# its exit status is log2tree's (see the README), 2 when the list has no such line. Relative paths in
# the list are taken from the folder sbatch was called in, the job's working folder. With
# --cpus-per-task=N the program converts on N threads.
# LOG2TREE  the program (default: log2tree on the PATH, e.g. installed from the .deb)
set -euo pipefail

list=${1:-}
task=${SLURM_ARRAY_TASK_ID:-}
if [ -z "$list" ] || [ ! -r "$list" ]; then
  echo "slurm-array.sh: ${list:-no list given}: not a readable list of logs (usage: sbatch --array=1-N slurm-array.sh LIST)" >&2
  exit 2
fi
case $task in
  '' | *[!0-9]* | 0)
    echo "slurm-array.sh: SLURM_ARRAY_TASK_ID is '${task}', not a task number from 1: submit with sbatch --array=1-N" >&2
    exit 2 ;;
esac
log=$(sed -n "${task}{p;q}" "$list")
if [ -z "$log" ]; then
  echo "slurm-array.sh: $list has no log on line $task" >&2
  exit 2
fi
echo "task $task: $log -> ${log%.txt}.root"
exec "${LOG2TREE:-log2tree}" --no-pause --threads "${SLURM_CPUS_PER_TASK:-1}" -o "${log%.txt}.root" -- "$log" </dev/null
