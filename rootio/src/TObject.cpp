// TObject.cpp - the base class's defaults.
#include "TObject.h"

#include <cstdio>

// Fallback name and title; Print calls the virtual getters, so overrides show there.
const char *TObject::GetName() const { return "TObject"; }
const char *TObject::GetTitle() const { return ""; }
void TObject::Print(Option_t *) const { std::printf("OBJ: %s\t%s\n", GetName(), GetTitle()); }
