/*
 * Keeps the engine's copies of both host tables; BEInit must run before code calls through them,
 * since their slots start null.
 */
#include "engine/brush/host/host_tables.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"

TinvoloGlobalContext glbTinvolo;
TinvoloGlobalFunctions glbFunc;

void BEInit(TinvoloGlobalContext& context, TinvoloGlobalFunctions& functions) {
  glbTinvolo = context;
  glbFunc = functions;
  pBSR = glbTinvolo.BSR;
}

BrushDefinition& engine_bdef() { return glbTinvolo.bdef != nullptr ? *glbTinvolo.bdef : bdef; }
