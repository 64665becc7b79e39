// poptools.cpp: the PopTools bar's idle step, while the bar does not exist.
#include "commands/poptools.h"

void PopTools::Update() {}
