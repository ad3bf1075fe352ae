// The brush control interface refresh: after a brush change, brings the brush globals up to date, sends
// every control value to its interface update id and enables each id only when the brush uses it.
//
// Values are zero-based: a value procedure of an animator answers the definition's 1-based code minus 1
// (an animator byte of 0 gives -1). Updates go through InterfaceUpdates, which sends them to the update
// dispatchers; a test may install its own table to record them.
#pragma once

#include "engine/foundation/types.h"

// Where reset_interface sends its updates. The flag argument is 0 unless a control says otherwise.
struct InterfaceUpdates {
  void (*short_update)(SInt16 id, SInt16 value, bool flag);
  void (*fixed_update)(SInt16 id, Fixed value, bool flag);
  void (*bool_update)(SInt16 id, bool value, bool flag);
  void (*void_update)(SInt16 id, bool flag);
  void (*enable)(bool enable, SInt16 id, bool flag);
};
// The update dispatchers of the foundation.
InterfaceUpdates const& dispatcher_interface_updates();
// The table in use (the dispatchers' unless replaced); set_interface_updates(nullptr) restores them.
InterfaceUpdates const& interface_updates();
void set_interface_updates(InterfaceUpdates const* updates);

// Brings the globals up to date and refreshes every brush control; stop_update is 1 meanwhile and has
// its earlier value afterwards.
void reset_interface();

SInt16 radius_valueproc();
SInt16 jitter_valueproc();
SInt16 conc_valueproc();
SInt16 opacity_valueproc();
SInt16 graduation_valueproc();
SInt16 expr_angle_valueproc();
SInt16 expr_resat_valueproc();
SInt16 expr_bleed_valueproc();
SInt16 feature_size_valueproc();
SInt16 flow_valueproc();
SInt16 expr_depth_valueproc();
SInt16 volume_valueproc();
SInt16 rank1_valueproc();
SInt16 rank2_valueproc();
SInt16 rank3_valueproc();
// 2 when both low bits of "z-drawing-mask" are set, else its bit 1 (0 or 1).
SInt16 draw_to_valueproc();
SInt16 depth_method_valueproc();
SInt16 get_liquid_ink_type_value();
// 7 for a brush that is not deformable and is single-pixel or a computed bristle brush; otherwise
// "profile" - 1, or for deformable and digital oil brushes "oil-profile" - 1 up to 7 (7 above).
SInt16 get_profile_value();
// "oil-profile" - 8 for a deformable or digital oil brush whose "oil-profile" is above 7; otherwise 7.
SInt16 get_oil_profile_value();

// Stores the colour variability type in the current definition, refreshes its controls and the
// store-level procedures, and sets up a computed brush again.
void set_color_variability_type(SInt16 type);
void wind_direction_update_proc(bool);
