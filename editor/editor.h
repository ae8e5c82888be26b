// The text editor screen (MISC/TextEditor).
#pragma once
void textEditor();
