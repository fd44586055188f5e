// pause_console.h - waits for the operator, as the command interpreter's "pause" does.
#ifndef LOG2TREE_PAUSE_CONSOLE_H
#define LOG2TREE_PAUSE_CONSOLE_H

// On Windows runs "pause". Elsewhere, when standard input is a terminal, prompts and waits for one
// key press; otherwise returns at once without a word.
void pause_console();

#endif
