#pragma once
// Device model codes the program serves.

bool isKnownModelCode(int code);
