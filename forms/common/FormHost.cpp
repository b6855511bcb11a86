#include "forms/common/FormHost.h"

#include "ui/Skin.h"

FormHost* Host = nullptr;

FormHost::FormHost() : spSkinData1(&ui::skinData()) {}
