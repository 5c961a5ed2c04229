// tavrin-show play and record: a show played to olad, and what olad
// receives recorded into a show.
#pragma once

#include <string>
#include <vector>

int dxPlayCommand(const std::vector<std::string>& args);
int dxRecordCommand(const std::vector<std::string>& args);
