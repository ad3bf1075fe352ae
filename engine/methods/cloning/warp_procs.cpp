/*
 * Passes the affine span fetch to clone_warp_span; the brush state goes unused.
 */
#include "engine/methods/cloning/warp_procs.h"

void affine_warpproc(VectorBrushMessage* msg, BrushStateRec*) { clone_warp_span(msg, &get_affine_clone_span); }
