#pragma once

class TfmMainVestora;

// Others' changes to the base in use (another till on the same server base, another program
// on the same file) are read at the next idle moment when no card or list entry is being
// edited, keeping the current card and the selection; the status bar tells for a few seconds.
void watchOtherChanges(TfmMainVestora *window);
