// The brush definition: the complete settings of one brush variant, as read from a brush definition file.
//
// Every field is named after the XML attribute that sets it ("dab-type" sets dab_type). Real values are
// 32-bit floats; the brush globals convert them to 16.16 where the stroke code needs fixed point. Angle
// fields hold radians (the files give degrees). The record is plain data: it owns nothing and is copied
// as one block.
//
// The current brush is the global `bdef`; `built_bdef` is the copy the pen cache was built from.
#pragma once

#include "engine/foundation/types.h"

#include <bitset>
#include <istream>
#include <string>
#include <type_traits>

struct XML_ParserStruct;

// ---------------------------------------------------------------------------------------------------
// Codes of the definition's coded fields. The file's names for them are in brush_names.h.

// "dab-type". Codes 0 to 4 are the engine's own dab shapes; 5 and above are computed brushes.
enum BrushDabType : SInt32 {
  kDabCircular = 0,
  kDabSinglePixel = 1,
  kDabStaticBristle = 2,
  kDabCaptured = 3,
  kDabEraser = 4,
  kDabCamelHair = 5,
  kDabFlat = 6,
  kDabPaletteKnife = 7,
  kDabBristleSpray = 8,
  kDabAirbrush = 9,
  kDabPixelAirbrush = 10,
  kDabLineAirbrush = 11,
  kDabProjection = 12,
  kDabRendered = 13,
  kDabLiquidInkCamelHair = 14,
  kDabLiquidInkFlat = 15,
  kDabLiquidInkPaletteKnife = 16,
  kDabLiquidInkBristleSpray = 17,
  kDabLiquidInkAirbrush = 18,
  kDabWaterColorCamelHair = 19,
  kDabWaterColorFlat = 20,
  kDabWaterColorPaletteKnife = 21,
  kDabWaterColorBristleSpray = 22,
  kDabWaterColorAirbrush = 23,
  kDabBlendCamelHair = 24,
  kDabBlendFlat = 25,
  kDabDigitalOilTool = 26,
};

// "pen-type": the pixel method; plug-in methods are 100 to 200. This list is the only place that says which
// procedures each pen type installs (set_pen_type, engine/methods/dispatch/method_dispatch.cpp, expands it
// with the methods' headers; the enum below is generated from it). A row is
// X(code, name, colour procedures, mask procedures): the procedures painting into the picture's pixels and
// those painting into a selected mask, each an installer of method_dispatch.cpp:
//   plain<store, tile, method>       the three procedures as they are;
//   grain<tile, method>              the grain store (the directional-grain store while the host's switch is on);
//   grain_or_well<grain, well>       grain<grain_tile, grain>, or the well's clone method over the pixel well;
//   cloning<store, tile, method>     plain, then the clone type's warp procedure;
//   colorize<installer>              the installer, then the colorize table rebuilt;
//   flat_or_well, eraser, drop, clone_drop, nothing: the rows' own rules (see there).
// Code 5 has no name in brush files; it is the grain version of pen opacity.
#define TINVOLO_PEN_TYPES(X)                                                                                        \
  X(1, FlatOverwrite, flat_or_well, (plain<pen_mask_store, regular_mask_tile, flat_mask_overwrite>))                \
  X(2, Opacity, (plain<pen_store, regular_tile, pen_opacity>), (plain<pen_mask_store, regular_mask_tile, pen_mask>)) \
  X(3, Subtractive, (plain<pen_store, regular_tile, pen_subtractive>),                                              \
    (plain<pen_mask_store, regular_mask_tile, pen_subtractive_mask>))                                               \
  X(4, GrainFlatOpacity, (grain<grain_tile, grain_flat_opacity>),                                                   \
    (plain<pen_mask_store, grain_mask_tile, grain_pen_opacity_mask>))                                               \
  X(5, GrainPenOpacity, (grain_or_well<grain_pen_opacity, grain_clone_opacity>),                                    \
    (plain<pen_mask_store, grain_mask_tile, grain_pen_opacity_mask>))                                               \
  X(6, GrainPenSubtractive, (grain<grain_tile, grain_pen_subtractive>),                                             \
    (plain<pen_mask_store, grain_mask_tile, grain_pen_subtractive_mask>))                                           \
  X(7, GrainThresholdOverwrite, (grain<grain_tile, grain_threshold_overwrite>),                                     \
    (plain<pen_mask_store, grain_mask_tile, grain_threshold_overwrite_mask>))                                       \
  X(8, GrainBandpassOpacity, (grain_or_well<grain_bandpass_opacity, grain_clone_bandpass_opacity>),                 \
    (plain<pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask>))                                          \
  X(9, GrainBandpassSubtractive, (grain<grain_tile, grain_bandpass_subtractive>),                                   \
    (plain<pen_mask_store, grain_mask_tile, grain_bandpass_subtractive_mask>))                                      \
  X(10, BandpassSubtractive, (plain<pen_store, regular_tile, bandpass_subtractive>),                                \
    (plain<pen_mask_store, regular_mask_tile, bandpass_subtractive_mask>))                                          \
  X(11, CloneOpacity, (cloning<clone_store, regular_clone_tile, clone_pen_opacity>),                                \
    (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                                           \
  X(12, GrainCloneOpacity, (cloning<clone_store, grain_clone_tile, grain_clone_opacity>),                           \
    (plain<pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask>))                                          \
  X(13, CloneFlatOverwrite, (cloning<clone_store, regular_clone_tile, clone_flat_overwrite>),                       \
    (plain<pen_mask_store, regular_mask_tile, flat_mask_overwrite>))                                                \
  X(14, GrainCloneBandpassOpacity, (cloning<clone_store, grain_clone_tile, grain_clone_bandpass_opacity>),          \
    (plain<pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask>))                                          \
  X(15, Eraser, eraser, (plain<pen_mask_store, regular_mask_tile, mask_eraser>))                                    \
  X(16, MaskColorize, (colorize<plain<pen_store, regular_tile, mask_colorize>>),                                    \
    (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                                           \
  X(17, Drop, drop, (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                           \
  X(18, CloneDrop, clone_drop, (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                \
  X(19, RemoveDensity, (plain<pen_store, regular_tile, pen_remove_density>),                                        \
    (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                                           \
  X(20, IncreaseDensity, (plain<pen_store, regular_tile, pen_increase_density>),                                    \
    (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                                           \
  X(21, GrainThresholdSubtractive, (grain<grain_tile, grain_threshold_subtractive>),                                \
    (plain<pen_mask_store, grain_mask_tile, grain_threshold_subtractive_mask>))                                     \
  X(22, GrainWetSubtractive, (plain<wet_store, grain_wet_tile, grain_wet_subtractive>),                             \
    (plain<wet_store, grain_wet_tile, vector_nop>))                                                                 \
  X(23, WetRemoveDensity, (plain<wet_store, grain_wet_tile, wet_remove_density>),                                   \
    (plain<wet_store, grain_wet_tile, vector_nop>))                                                                 \
  X(24, WetDiffuseSubtractive, (plain<wet_store, grain_wet_tile, wet_subtractive>),                                 \
    (plain<wet_store, grain_wet_tile, vector_nop>))                                                                 \
  X(25, GrainDrop, drop, (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                      \
  X(26, HardDrop, drop, (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                       \
  X(27, HardGrainDrop, drop, (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                  \
  X(28, Frisket, (plain<pen_mask_store, regular_mask_tile, pen_mask>),                                              \
    (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                                           \
  X(29, FlatFrisket, (plain<pen_mask_store, regular_mask_tile, flat_mask_overwrite>),                               \
    (plain<pen_mask_store, regular_mask_tile, flat_mask_overwrite>))                                                \
  X(30, GrainBandpassOpacityMask, (plain<pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask>),            \
    (plain<pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask>))                                          \
  X(31, GrainThresholdOverwriteMask, (plain<pen_mask_store, grain_mask_tile, grain_threshold_overwrite_mask>),      \
    (plain<pen_mask_store, grain_mask_tile, grain_threshold_overwrite_mask>))                                       \
  X(32, GrainPenOpacityMask, (plain<pen_mask_store, grain_mask_tile, grain_pen_opacity_mask>),                      \
    (plain<pen_mask_store, grain_mask_tile, grain_pen_opacity_mask>))                                               \
  X(33, Linoleum, (plain<pen_mask_store, regular_mask_tile, pen_zbuf_mask>),                                        \
    (plain<pen_mask_store, regular_mask_tile, pen_zbuf_mask>))                                                      \
  X(34, GrainColorize, (colorize<grain<grain_tile, grain_colorize>>),                                              \
    (plain<pen_mask_store, regular_mask_tile, pen_mask>))                                                           \
  X(35, GrainDigitalWetSubtractive, (plain<digital_wet_store, grain_digital_wet_tile, grain_digital_wet_subtractive>), \
    (plain<pen_store, grain_tile, vector_nop>))                                                                     \
  X(36, DigitalWetRemoveDensity, (plain<digital_wet_store, grain_digital_wet_tile, digital_wet_remove_density>),    \
    (plain<pen_store, grain_tile, vector_nop>))                                                                     \
  X(37, DigitalWetDiffuseSubtractive,                                                                               \
    (plain<digital_wet_store, grain_digital_wet_tile, digital_wet_diffuse_subtractive>),                           \
    (plain<pen_store, grain_tile, vector_nop>))                                                                     \
  X(38, GrainMarkerSubtractive, (plain<digital_wet_store, grain_digital_wet_tile, grain_digital_wet_subtractive>),  \
    nothing)                                                                                                        \
  X(39, GrainMarkerOpacity, (plain<digital_wet_store, grain_digital_wet_tile, grain_marker_opacity>), nothing)

#define TINVOLO_PEN_TYPE_ENUM(code, name, colour, mask) kPen##name = code,
enum BrushPenType : SInt16 {
  TINVOLO_PEN_TYPES(TINVOLO_PEN_TYPE_ENUM)
  kPenFirstPlugin = 100,
  kPenLastPlugin = 200,
};
#undef TINVOLO_PEN_TYPE_ENUM

// "stroke-type". Plug-in stroke types are 10 to 110.
enum BrushStrokeType : SInt16 {
  kStrokeSingle = 0,
  kStrokeMulti = 1,
  kStrokeRake = 2,
  kStrokeImageHose = 3,
  kStrokeFirstPlugin = 10,
  kStrokeLastPlugin = 110,
};

// "brush-source".
enum BrushSourceType : SInt16 {
  kSourceColor = 0,
  kSourceGradient = 1,
  kSourceGradientRepeat = 2,
  kSourcePattern = 3,
  kSourcePatternWithMask = 4,
  kSourcePatternOpacity = 5,
};

// "liquid-ink-type".
enum BrushLiquidInkType : SInt16 {
  kInkPlusColor = 1,
  kInkOnly = 2,
  kInkColorOnly = 3,
  kInkSoftenInkPlusColor = 4,
  kInkSoftenInkOnly = 5,
  kInkSoftenColorOnly = 6,
  kInkResist = 7,
  kInkErase = 8,
  kInkPresoftenedInkPlusColor = 9,
};

// "profile" and "oil-profile".
enum BrushProfileType : SInt32 {
  kProfileCusp = 1,
  kProfileCubic = 2,
  kProfileLinear = 3,
  kProfileRounded = 4,
  kProfileWaterColor = 5,
  kProfileTrapezoid = 6,
  kProfilePencil = 7,
  kProfileSoftRound = 8,
  kProfilePointedRake = 9,
  kProfileFlatRake = 10,
  kProfileFlat = 11,
  kProfileChisel = 12,
  kProfileWedge = 13,
};

// "z-drawing-type": the impasto draw method.
enum BrushZDrawingType : SInt16 {
  kZDrawDefault = 0,
  kZDrawPen = 1,
  kZDrawPenLimit = 2,
  kZDrawPenGrain = 3,
  kZDrawPenOriginalLum = 4,
  kZDrawPenWeaving = 5,
};

// "color-variability-type".
enum BrushColorVariabilityType : SInt16 {
  kColorVariabilityHSV = 0,
  kColorVariabilityRGB = 1,
  kColorVariabilityGradient = 2,
  kColorVariabilityColorSet = 3,
};

// "clone-type".
enum BrushCloneType : UInt8 {
  kCloneNoOffset0 = 0,
  kCloneNormal1 = 1,
  kCloneRotateScale2 = 2,
  kCloneScale2 = 3,
  kCloneRotate2 = 4,
  kCloneRotateMirror2 = 5,
  kCloneRotateScaleShear3 = 6,
  kCloneBilinear4 = 7,
  kClonePerspective4 = 8,
};

// The fifteen "...-animator" fields: the expression source of an amount.
enum BrushAnimators : SInt8 {
  kAnimatorNone = 1,
  kAnimatorVelocity = 2,
  kAnimatorAngle = 3,
  kAnimatorPressure = 4,
  kAnimatorWheel = 5,
  kAnimatorTilt = 6,
  kAnimatorBearing = 7,
  kAnimatorRotation = 8,
  kAnimatorClone = 9,
  kAnimatorRandom = 10,
  kAnimatorSequential = 11,
};

// Bits of "dab-flags".
inline constexpr UInt32 kDabFlagSinglePixel = 1u << 0;
inline constexpr UInt32 kDabFlagNewFormat = 1u << 1;
inline constexpr UInt32 kDabFlagPenPicture = 1u << 2;
inline constexpr UInt32 kDabFlagPenSpeckle = 1u << 3;
inline constexpr UInt32 kDabFlagPenStructuredClone = 1u << 4;
inline constexpr UInt32 kDabFlagSaveRestoreDamping = 1u << 5;
inline constexpr UInt32 kDabFlagSaveRestoreMouseParams = 1u << 6;

// Bits of "behavior-flags".
inline constexpr UInt32 kBehaviorGrain = 1u << 0;
inline constexpr UInt32 kBehaviorBristleModel = 1u << 1;
inline constexpr UInt32 kBehaviorRandomGrainLookup = 1u << 2;
inline constexpr UInt32 kBehaviorSizeInvert = 1u << 3;
inline constexpr UInt32 kBehaviorRandomCloneLookup = 1u << 4;
inline constexpr UInt32 kBehaviorFullEdge = 1u << 5;
inline constexpr UInt32 kBehaviorTwoDimensionalWell = 1u << 6;
inline constexpr UInt32 kBehaviorJitterInvert = 1u << 7;
inline constexpr UInt32 kBehaviorOpacityInvert = 1u << 8;
inline constexpr UInt32 kBehaviorGrainInvert = 1u << 9;
inline constexpr UInt32 kBehaviorColorInvert = 1u << 10;
inline constexpr UInt32 kBehaviorAngleInvert = 1u << 11;
inline constexpr UInt32 kBehaviorResaturationInvert = 1u << 12;
inline constexpr UInt32 kBehaviorBleedInvert = 1u << 13;
inline constexpr UInt32 kBehaviorFeatureSizeInvert = 1u << 14;
inline constexpr UInt32 kBehaviorFlowInvert = 1u << 15;
inline constexpr UInt32 kBehaviorDepthInvert = 1u << 16;
inline constexpr UInt32 kBehaviorRank1Invert = 1u << 17;
inline constexpr UInt32 kBehaviorRank2Invert = 1u << 18;
inline constexpr UInt32 kBehaviorRank3Invert = 1u << 19;
inline constexpr UInt32 kBehaviorMultiColorBrush = 1u << 21;
inline constexpr UInt32 kBehaviorDeformableBrush = 1u << 22;

// Bits of "pen-control-flags".
inline constexpr UInt32 kPenControlCurrentVariant = 1u << 0;
inline constexpr UInt32 kPenControlSaveColors = 1u << 1;
inline constexpr UInt32 kPenControlPluginBrush = 1u << 8;
inline constexpr UInt32 kPenControlPluginFloater = 1u << 9;

// Bits of "clone-flags".
inline constexpr UInt8 kCloneObeySourceSelection = 1u << 0;
inline constexpr UInt8 kCloneCopySourceSelection = 1u << 1;
inline constexpr UInt8 kClone4PtTiling = 1u << 2;

// Bits of "z-drawing-mask".
inline constexpr UInt16 kZMaskDrawColor = 1u << 0;
inline constexpr UInt16 kZMaskDrawDepth = 1u << 1;
inline constexpr UInt16 kZMaskInvert = 1u << 2;
inline constexpr UInt16 kZMaskSubtract = 1u << 3;

// Capacities of the fixed buffers of the record.
inline constexpr int kVariantNameBytes = 64;       // Pascal string, at most 63 characters
inline constexpr int kIdentifierBytes = 32;        // Pascal string, at most 31 characters
inline constexpr int kPrivateDataBytes = 44;

// ---------------------------------------------------------------------------------------------------

// The fields of the definition, in record order. Booleans are bytes holding 0 or 1.
struct BrushDefinitionPacked {
  SInt16 version_number{};
  UInt8 variant_name[kVariantNameBytes]{};
  SInt32 dab_type{};
  SInt32 dab_flags{};
  SInt16 brush_source{};
  SInt16 stroke_type{};
  SInt16 pen_type{};
  SInt16 liquid_ink_type{};
  SInt32 behavior_flags{};
  SInt32 pen_control_flags{};
  float radius{};
  float min_radius_fraction{};
  float radius_log{};
  float base_angle{};   // radians
  float delta_angle{};  // radians
  float min_angle{};    // radians
  float thinness{};
  float min_x_squeeze{};
  float min_y_squeeze{};
  float max_x_squeeze{};
  float max_y_squeeze{};
  float squeeze_log{};
  float transition_start{};
  float transition_finish{};
  float spread{};
  float feature_size{};
  float min_feature_size{};
  UInt8 use_feature_map{};
  float min_feature_map{};
  float max_feature_map{};
  float min_feature_rad{};
  float max_feature_rad{};
  SInt32 profile{};
  SInt32 oil_profile{};
  float wet_fringe{};
  float factor{};
  float rand_rad{};
  float speckle_scale{};
  float scale_size{};
  float bristle_fraction{};
  float random_size{};
  float bristle_random_size{};
  float opacity{};
  UInt8 fixed_opacity{};
  float grain{};
  float min_grain{};
  float max_grain{};
  SInt16 z_drawing_type{};
  SInt16 z_drawing_mask{};
  float depth{};
  float smoothing{};
  float plow{};
  UInt8 wet{};
  UInt8 diffuse_accurate{};
  SInt16 post_diffuse{};
  float smoothness{};
  float volume{};
  float min_volume{};
  float random_volume{};
  float bristle_random_volume{};
  float wetness{};
  float pickup{};
  float dry_rate{};
  float evaporation_threshold{};
  float diffusion_amount{};
  float capillary_factor{};
  float grain_soak_in{};
  float diffuse_direction{};  // radians
  float diffuse_direction_amount{};
  UInt8 delayed_diffuse{};
  float oil_load{};
  float oil_viscosity{};
  float oil_blend{};
  float oil_bristling{};
  float oil_clumpiness{};
  float oil_wetness{};
  float oil_trailoff{};
  UInt8 oil_subtractive{};
  UInt8 oil_dirty_mode{};
  float boost{};
  float advance{};
  float min_advance{};
  float direction{};
  UInt8 continuous_time_deposition{};
  float flow{};
  float min_flow{};
  float jitter{};
  float damping{};
  SInt16 ncubicintermediates{};
  SInt16 njitter{};
  UInt8 jitter_strokes{};
  UInt8 pressure_radius{};
  float contact_angle{};
  float bristle_scale{};
  float turn{};
  SInt16 color_variability_type{};
  float h_jitter{};
  float s_jitter{};
  float v_jitter{};
  UInt32 foreground_color{};  // 0x00RRGGBB
  UInt32 background_color{};  // 0x00RRGGBB
  UInt8 clone_sample{};
  SInt16 clone_jitter_amount{};
  SInt16 clone_jitter_time_threshold{};
  UInt8 clone_type{};
  UInt8 clone_flags{};
  float resat{};
  float bleed{};
  float resat_taper_dist{};
  UInt8 tapering_resat{};
  SInt8 radius_animator{};
  SInt8 angle_animator{};
  SInt8 feature_size_animator{};
  SInt8 flow_animator{};
  SInt8 jitter_animator{};
  SInt8 opacity_animator{};
  SInt8 grain_animator{};
  SInt8 graduation_animator{};
  SInt8 bleed_animator{};
  SInt8 resat_animator{};
  SInt8 depth_animator{};
  SInt8 rank1_animator{};
  SInt8 rank2_animator{};
  SInt8 rank3_animator{};
  SInt8 volume_animator{};
  float mouse_pressure{};
  float mouse_tilt{};
  float mouse_bearing{};
  float mouse_wheel{};
  float velocity_bias{};
  UInt8 pf_identifier[kIdentifierBytes]{};
  UInt32 pf_res_type{};
  UInt8 pf_private_data[kPrivateDataBytes]{};
  UInt8 identifier[kIdentifierBytes]{};
  UInt32 res_type{};
  UInt8 private_data[kPrivateDataBytes]{};
  SInt32 brush_control_flags{};
  SInt32 brush_control_flags2{};
  float dm_fanness{};
  float dm_roundness{};
  float dm_profile{};
  float dm_length{};
  float dm_rigidity{};
  float dm_friction{};
  float dm_height_min{};
  float direction_angle{};
  float direction_bleed{};
  float direction_color{};
  float direction_depth{};
  float direction_feature{};
  float direction_flow{};
  float direction_grain{};
  float direction_jitter{};
  float direction_opacity{};
  float direction_rank{};
  float direction_resaturation{};
  float direction_size{};
  float direction_volume{};
  SInt16 substitution_table{};
  SInt16 substitution_index{};
  UInt8 use_brush_tracking{};
  float brush_tracking_vscale{};
  float brush_tracking_vpower{};
  float brush_tracking_pscale{};
  float brush_tracking_ppower{};
};

struct BrushAttribute;
struct TBrushDefinitionParserState;

class BrushDefinition : public BrushDefinitionPacked {
 public:
  // Every field zero ("radius" included).
  BrushDefinition() = default;
  // Copies the whole record, the parser handle included; self-assignment changes nothing.
  BrushDefinition(BrushDefinition const&) = default;
  BrushDefinition& operator=(BrushDefinition const&) = default;

  // --- Brush predicates ---
  bool is_computed_brush() const { return dab_type > kDabEraser; }
  bool is_eraser() const { return dab_type == kDabEraser; }
  bool uses_hard_media() const;
  bool uses_angle_variance() const;
  bool is_liquid_ink_brush() const;
  bool is_liquid_ink_bristle_brush() const;
  bool is_water_color_brush() const;
  bool is_water_color_bristle_brush() const;
  bool is_digital_oil_brush() const;
  bool is_palette_knife() const;
  bool is_flat_brush() const;
  bool is_bristle_spray_brush() const;
  bool uses_airbrush_controls() const;
  bool is_computed_bristle_brush() const;
  bool use_deformable_media() const;
  bool is_deformable_brush() const;
  bool uses_head_rotation() const;
  bool uses_feature_size() const;
  bool uses_jitter() const;
  bool uses_resat() const;
  bool uses_squeeze() const;
  bool is_wet_brush() const;
  // Inline: the bristle lines ask once a line.
  bool is_digital_wet_brush() const {
    return pen_type >= kPenGrainDigitalWetSubtractive && pen_type <= kPenGrainMarkerOpacity;
  }
  bool is_marker_brush() const { return pen_type == kPenGrainMarkerSubtractive || pen_type == kPenGrainMarkerOpacity; }
  bool plugin_brush_is_used() const;
  bool uses_grain() const;

  // --- Reading a brush definition file (brush_definition_reader.cpp) ---

  // Reads the whole stream into this record and validates it. True only when the document parsed, no
  // setting reported an error and every required attribute was present. Fields are written as their
  // attributes arrive, so a failed read leaves the values stored before the failure. `name` names the
  // file in reports. When `state_out` is given it receives the reader's final state (errors included).
  bool open_from_XML(std::istream& stream, char const* name, TBrushDefinitionParserState* state_out = nullptr);

  // Prepares a read into this record: binds the state, copies the name, and takes `parser` or, when it is
  // null, creates one (default encoding ISO-8859-1, the element handlers installed, external entities
  // never read). Gives the state to the parser as user data and clears the seen set, level and status.
  // False when no parser can be made.
  bool initialize_XML(TBrushDefinitionParserState& state, char const* name, XML_ParserStruct* parser = nullptr);

  // The element number 0 to 11 of a parameter element name; false for any other name.
  static bool string_to_sub_element_number(char const* name, SInt16& element);
  // The attribute number of `name` within the current element of the read; reports error 6 when the
  // element has no such attribute.
  bool string_to_attribute_number(char const* name, SInt16& attribute);
  // Converts `text` with the attribute's value form and stores it in its field. False when the value did
  // not convert (the converter has reported its error).
  bool set_attribute(SInt16 attribute, char const* text);
  // The end-of-file check: status, required attributes (error 54), defaults, version fix-up.
  bool validate_XML();
  // Reports numbered error `code`: clears the read's status, records the error in the reader's state and
  // raises the non-fatal stop alert 540.
  void error(SInt16 code);

  // --- Value converters. Each returns true on success and reports its own error otherwise. ---
  bool string_to_short(char const* text, SInt16& out);
  bool string_to_float(char const* text, float& out, bool degrees);
  // Whether the read value lies in the attribute's range; reports kErrValueRange (the text and the range
  // as the detail) when it does not.
  bool value_in_range(BrushAttribute const& attribute, float value, char const* text);
  bool string_to_bool(char const* text, UInt8& out);
  bool string_to_bool(char const* text, bool& out);
  bool string_to_color(char const* text, UInt32& out);
  bool string_to_res_type(char const* text, UInt32& out);
  bool string_to_hex_data(char const* text, UInt8* out, int count);
  bool string_to_dab_type(char const* text, SInt32& out);
  bool string_to_pen_type(char const* text, SInt32& out);
  bool string_to_stroke_type(char const* text, SInt32& out);
  bool string_to_brush_source(char const* text, SInt32& out);
  bool string_to_liquid_ink_type(char const* text, SInt32& out);
  bool string_to_profile(char const* text, SInt32& out);
  bool string_to_z_drawing_type(char const* text, SInt32& out);
  bool string_to_color_variability_type(char const* text, SInt32& out);
  bool string_to_clone_type(char const* text, SInt32& out);
  bool string_to_animator(char const* text, SInt32& out);
  bool string_to_dab_flags(char const* text, SInt32& out);
  bool string_to_behavior_flags(char const* text, SInt32& out);
  bool string_to_pen_control_flags(char const* text, SInt32& out);
  bool string_to_z_drawing_mask(char const* text, SInt32& out);
  bool string_to_clone_flags(char const* text, SInt32& out);
  bool string_to_brush_control_flags(char const* text, SInt32& out);
  bool string_to_brush_control_flags2(char const* text, SInt32& out);

  // The expat parser while a file is being read into this record; null at all other times.
  XML_ParserStruct* xml_parser = nullptr;

 private:
  // Stores a text as a Pascal string of at most capacity - 1 bytes, cut on a UTF-8 character boundary.
  static void store_text(char const* text, UInt8* field, int capacity);
  TBrushDefinitionParserState* parser_state() const;
};

static_assert(std::is_trivially_copyable_v<BrushDefinition>, "the definition is copied as one block");

// The current brush and the definition the pen cache was built from.
extern BrushDefinition bdef;
extern BrushDefinition built_bdef;

// 16.16 natural logarithm of the "radius" last read from a brush file.
extern Fixed pdw_max_radius_log;

// ---------------------------------------------------------------------------------------------------
// The reader's state during one brush definition file.

// Attributes the reader knows: every attribute that sets a field, and "brush-hash", each with a seen
// bit; and "diffuse-direction-accentuation", which is skipped.
inline constexpr int kBrushAttributeCount = 166;
inline constexpr int kBrushAttributeRows = kBrushAttributeCount + 1;
// Largest brush definition or category data document read; a larger one is refused as a parse error.
inline constexpr size_t kMaxBrushDocumentBytes = 1024 * 1024;

// The first error reported during a read, for diagnostics.
// Error codes of the brush definition reader (BrushDefinitionError::code).
enum BrushFileErrorCode : SInt16 {
  kErrParser = 0,
  kErrStatus = 4,
  kErrBoolean = 5,
  kErrAttributeName = 6,
  kErrDabType = 17,
  kErrDabFlagName = 18,
  kErrDabFlagsLeft = 19,
  kErrBrushSource = 20,
  kErrStrokePluginDigit = 21,
  kErrStrokePluginRange = 22,
  kErrStrokeName = 23,
  kErrPenPluginDigit = 24,
  kErrPenPluginRange = 25,
  kErrPenName = 26,
  kErrLiquidInk = 27,
  kErrBehaviorFlagName = 28,
  kErrBehaviorFlagsLeft = 29,
  kErrPenControlFlagName = 30,
  kErrPenControlFlagsLeft = 31,
  kErrProfile = 32,
  kErrZDrawingType = 33,
  kErrZDrawingMaskName = 34,
  kErrZDrawingMaskLeft = 35,
  kErrColorVariability = 36,
  kErrAnimator = 37,
  kErrCloneType = 38,
  kErrCloneFlagName = 39,
  kErrCloneFlagsLeft = 40,
  kErrHexDigit = 41,
  kErrHexTooLong = 42,
  kErrResTypeShort = 43,
  kErrResTypeLong = 44,
  kErrBrushControlFlagName = 45,
  kErrBrushControlFlagsLeft = 46,
  kErrBrushControlFlag2Name = 47,
  kErrBrushControlFlags2Left = 48,
  kErrColor = 49,
  kErrExponent = 50,
  kErrReal = 51,
  kErrIntegerRange = 52,
  kErrInteger = 53,
  kErrMissing = 54,
  kErrValueRange = 55,
};

struct BrushDefinitionError {
  SInt16 code = -1;         // -1: none
  std::string element;      // the parameter element being read, when there is one
  std::string attribute;    // the attribute being read or missing, when there is one
  std::string detail;       // the parser's own message for error 0; the value and its range for error 55
  long line = 0;            // line in the file, 0 when not known
};

struct TBrushDefinitionParserState {
  SInt32 level = 0;              // open elements
  SInt16 current_element = -1;   // the parameter element being read
  SInt16 current_attribute = -1; // the attribute being set
  bool status = false;           // set by a recognised parameter element, cleared by every error
  bool in_root = false;          // the document's root is "tinvolo-brush-definition"
  char file_name[257] = {};
  BrushDefinition* definition = nullptr;
  std::bitset<kBrushAttributeRows> seen;  // by attribute number

  int error_count = 0;
  BrushDefinitionError first_error;
};

// The expat element handlers of the brush definition reader; user data is a TBrushDefinitionParserState.
void brush_definition_start(void* user_data, char const* name, char const** attributes);
void brush_definition_end(void* user_data, char const* name);
