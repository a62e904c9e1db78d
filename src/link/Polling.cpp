// Placeholder: the scan thread replaces this file.
#include "link/FennickApp.h"

void CFennickApp::StartScanThread() {}
void CFennickApp::StopScanThread() {}
