// Stand-in for host/shell.h until the saver shell lands.
#pragma once
void SaverStart();
