#pragma once
// The program's start: one copy runs at a time. Returns the process exit code.
int RunTolvi();
