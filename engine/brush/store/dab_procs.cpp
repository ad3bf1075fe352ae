/*
 * Defines the current brush's procedure pointers, each null until a brush's procedures are
 * installed.
 */
#include "engine/brush/store/dab_procs.h"

StoreProc storeproc = nullptr;
TileProc tileproc = nullptr;
VectorProc vectorproc = nullptr;
VectorProc warpproc = nullptr;
StoreProc impastostoreproc = nullptr;
TileProc impastotileproc = nullptr;
VectorProc impastovectorproc = nullptr;
