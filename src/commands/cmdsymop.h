// cmdsymop.h: Insert Class Function Prototypes. UI thread only.
#pragma once

constexpr int cmdInsertClassPrototypes = 657;
constexpr const char szMemberFunctionsDoc[] = "Member Functions.cpp";

// Fills "Member Functions.cpp" with the prototypes of the class at the caret and shows it: 0, 1
// when memory or an edit failed, 2 when the class, its document or its members are not found.
int InsertClassPrototypes();
int ProtoCmd(int icmd);
