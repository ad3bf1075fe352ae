/*
 * Owns one brush definition from construction to destruction; capture and restore are empty and
 * leave it untouched.
 */
#include "engine/brush/definition/brush_state_helper.h"

#include "engine/brush/definition/brush_definition.h"

CBrushStateHelper::CBrushStateHelper() : definition(new BrushDefinition()) {}

CBrushStateHelper::~CBrushStateHelper() {
  delete definition;
  definition = nullptr;
}

void CBrushStateHelper::capture() {}

void CBrushStateHelper::restore() {}
