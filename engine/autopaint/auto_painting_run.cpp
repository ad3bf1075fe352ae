// The auto-painting run: play, the playback and its stroke loop, the random template strokes and the
// painting seed.
#include "engine/autopaint/auto_painting_run.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/output/stroke_output.h"
#include "engine/autopaint/playback/stroke_playback.h"
#include "engine/autopaint/playback/template_strokes.h"
#include "engine/autopaint/smart/smart_strokes.h"
#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/panels/tool_selector.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/toolbox/affine.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/methods/dispatch/method_dispatch.h"
#include "engine/methods/imagehose/structured_clone.h"
#include "engine/panels/brush_hooks.h"
#include "engine/picture/compositing/random_data.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/impasto_depth.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/fills.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/views/edit_area.h"
#include "engine/picture/views/view_operations.h"
#include "engine/readers/images/structured_clone_open.h"

namespace {

constexpr SInt16 kWetUnderMaskAlert = 218;
constexpr SInt16 kInkUnderMaskAlert = 625;
constexpr SInt16 kNoNozzleCaution = 136;
constexpr SInt16 kDigitalWetHook = 153;
constexpr SInt16 kTemplateStrokeAlert = 641;
constexpr double kPauseUnitsPerSecond = 60.0;

std::optional<SInt32> painting_seed;

bool stop_requested() { return dozov_StopPlayback.load(std::memory_order_relaxed) != 0; }

void redraw_canvas(canvas* c) {
  if (c != nullptr && c->GetEditArea() != nullptr) update_canvas(*c->GetEditArea());
}

// Keeps the stroke array and the template of a run, and puts the array back however the run ends.
class RunStrokeBuffers {
 public:
  explicit RunStrokeBuffers(AutoPainting& owner)
      : painting(owner), kept(stroke_array), templ(kStrokeArrayPoints), played(kStrokeArrayPoints) {}
  ~RunStrokeBuffers() {
    stroke_array = kept;
    painting.templateStroke = nullptr;
  }
  RunStrokeBuffers(const RunStrokeBuffers&) = delete;
  RunStrokeBuffers& operator=(const RunStrokeBuffers&) = delete;

  // Loads the template stroke `number` into buffer A when the run paints random strokes (the other runs
  // carry no template: 0 points) and copies its points into buffer B, the stroke array. False, with the
  // fault reported and a stop alert raised, when the library cannot give that stroke.
  bool Load(SInt16 number, bool random_strokes) {
    stroke_array = templ.data();
    painting.templateStroke = templ.data();
    SInt16 count = 0;
    if (random_strokes) {
      std::string problem;
      count = load_template_stroke(number, templ.data(), problem);
      if (count < 1) {
        error(problem.c_str());
        stop_alert(kTemplateStrokeAlert);
        return false;
      }
    }
    nstroke = std::clamp<SInt16>(count, 0, kStrokeArrayPoints);
    stroke_array = played.data();
    std::copy_n(templ.begin(), nstroke, played.begin());
    return true;
  }

 private:
  AutoPainting& painting;
  BrushSavePnt* kept;
  std::vector<BrushSavePnt> templ;
  std::vector<BrushSavePnt> played;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The painting seed

void set_painting_seed(SInt32 s) { painting_seed = s; }
void clear_painting_seed() { painting_seed.reset(); }
bool painting_seed_is_set() { return painting_seed.has_value(); }

void apply_painting_seed() {
  if (!painting_seed) return;
  // The pixel methods' dither tokens run on through the process: their table starts again from the seed.
  RIP::RRandomData::instance()->Reset(*painting_seed);
  seed = *painting_seed;
  random_going = true;
  seed_eng_rnd(*painting_seed);
  // The brush objects' own generator (bristle layout and mixing) was seeded from the clock when the brush
  // engine started: it starts again from the seed, its table refilled.
  CBrushGlobals* globals = glbTinvolo.fBrushGlobals != nullptr ? *glbTinvolo.fBrushGlobals : nullptr;
  if (globals != nullptr && globals->random != nullptr) {
    globals->random->SetSeed(*painting_seed);
    globals->random->Reset(globals->random->GetSeed());
  }
  // A brush class lays its bristles out when it is set up, drawing on these generators: the brush in force
  // is laid out again from the seed, so its first stroke does not depend on what painted before.
  if (globals != nullptr && globals->current_brush != nullptr && bdef.is_computed_brush()) globals->current_brush->SetUp();
}

// ---------------------------------------------------------------------------------------------------------
// play

void AutoPainting::play() {
  gLastPaintProgress = 0.0f;
  redraw_canvas(canvas::main_buffer);
  apply_painting_seed();
  set_play_state();
  if (!ValidateCanvas()) return;
  canvas* c = canvas::main_buffer;
  if (c->GetEditArea() != nullptr) c->GetEditArea()->set_view_transform();

  Ombrix::Tinvolo::Tools::CToolSelector::StateManager scope;
  if (!scope.AcceptStateChange()) {
    update_bool_dispatcher(kUpdateAutoPaintingStopped, true, false);
    set_stop_state();
    return;
  }
  if (!HandleEmptyCanvas()) return;
  if (!StartUnderPainting()) return;
  c = canvas::main_buffer;

  if (settings.copyPhoto) {
    if (clone_source != nullptr && c != nullptr) {
      Rect bounds = clone_source->bounds;
      copy_database(clone_source->image, c->image, &bounds, nullptr, false);
      inval_picture_rect(c, &bounds);
    }
    stop();
    return;
  }

  const float kept_radius = bdef.radius;
  const bool switched = settings.category[0] != '\0' && settings.variant[0] != '\0';
  if (switched) goto_brush_by_key(settings.category, settings.variant);
  SetCloneMode();
  if (switched) RestoreBrushRadius(kept_radius);
  update_bool_dispatcher(kUpdateAutoPaintingStopped, false, true);
  update_bool_dispatcher(kUpdateAutoPaintingPlaying, true, true);

  if (nstroke == 0) set_stroke(static_cast<SInt16>(stroke - 1));
  RunStrokeBuffers buffers(*this);
  if (!buffers.Load(stroke, settings.randomStrokes)) return;

  if (settings.randomStrokes) {
    const double scaled = static_cast<double>(bdef.radius) * (settings.radiusScale / 65536.0);
    bdef.radius = std::max(static_cast<float>(scaled), 1.0f);
  }

  // With a painting seed the generators start again here, now that the style's brush is in force: selecting
  // it drew on them as much as the brush in force before it asked for.
  apply_painting_seed();
  seed = painting_seed ? *painting_seed : static_cast<SInt32>(TickCount());
  iFistBrushStroke = 1;

  ApplyAutoPainting();

  if (!stop_requested()) {
    FinalizeUnderPainting();
    set_stop_state();
    redraw_canvas(canvas::main_buffer);
  }
}

void do_auto_playback() { inner_auto_playback(false, 0); }

void AutoPainting::SetEnableRandomStrokes(bool enable) {
  if (m_pStylePopup == nullptr) return;  // nothing attaches a style pop-up
  random_strokes_button_enabled = enable;
}

// ---------------------------------------------------------------------------------------------------------
// The playback

void inner_auto_playback(bool replay, SInt32 count) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  set_pen_type();
  const mask_entry* mask = c->get_selected_mask();
  const BrushDefinition* brush = BrushSubstitution::instance()->getCurrentBrush();
  const bool wet = brush != nullptr && brush->is_wet_brush();
  const bool ink = brush != nullptr && brush->is_liquid_ink_brush();
  if (stop_requested()) return;

  const bool masked = mask != nullptr && mask->type >= mask_type_colour && mask->type <= mask_type_layer_mask;
  const cruiser* floater = c->current_floater;
  if (wet) {
    if (masked) {
      stop_alrt(kWetUnderMaskAlert);
      return;
    }
    if (floater == nullptr || floater->kind != kKindWaterColour) do_new_water_color_layer(true, false);
  } else if (ink) {
    if (masked) {
      stop_alert(kInkUnderMaskAlert);
      return;
    }
    if (floater == nullptr || floater->kind != kKindLiquidInk) do_new_liquid_ink_layer(true, false);
  }

  bool rect_effect = false;
  bool mask_effect = false;
  is_selection_effect(c, &rect_effect, nullptr, &mask_effect, nullptr, false);
  picture* target = c;
  Rect area = c->bounds;
  if (rect_effect || mask_effect) {
    // No drawing buffer is handed out on this platform; without one the canvas is painted, limited by the
    // mask the drawing target carries.
    picture* buffer = get_drawing_buffer();
    if (buffer != nullptr && buffer->kind == 1) return;
    if (buffer != nullptr) target = buffer;
  }
  if (c->image_protect && !c->protect_mode) area = Rect{0, 0, c->height, c->width};

  if (!stop_requested()) {
    Rect changed{0, 0, 0, 0};
    auto_stroker(c, target, &area, &changed, replay, count);
    inval_picture_rect(c, &changed);
    c->changes = true;
  }
}

int random_strokes_in_budget(float budget) {
  if (!(budget > 1.0f)) return 1;
  if (budget >= static_cast<float>(INT32_MAX)) return INT32_MAX;
  // The loop ends once the count, as a float, reaches the budget: the smallest such count.
  SInt64 n = static_cast<SInt64>(std::ceil(static_cast<double>(budget)));
  while (n > 1 && static_cast<float>(n - 1) >= budget) --n;
  while (static_cast<float>(n) < budget) ++n;
  return static_cast<int>(std::min<SInt64>(n, INT32_MAX));
}

void random_area_point(const Rect& area, SInt32* point) {
  const UInt16 ux = FixRand();
  point[0] = SInt32{area.left} * 65536 + static_cast<SInt32>(static_cast<double>(ux) * (area.right - area.left));
  const UInt16 uy = FixRand();
  point[1] = SInt32{area.top} * 65536 + static_cast<SInt32>(static_cast<double>(uy) * (area.bottom - area.top));
}

SInt32 auto_stroker(canvas* c, picture* target, Rect* area, Rect* changed, bool replay, SInt32 count) {
  if (stop_requested()) return 0;
  if (now_cloning()) {
    clone_delta_h = 0;
    master_clone_delta_h = 0;
    clone_delta_v = 0;
    master_clone_delta_v = 0;
    clone_awaiting = 0;
  }

  if (stop_requested()) return 0;
  if (bdef.stroke_type == kStrokeImageHose && structured_clone_source == nullptr) {
    if (caution_alrt(kNoNozzleCaution) != 1) return 0;
    structured_clone_open();
    if (structured_clone_source == nullptr) return 0;
  }

  if (stop_requested()) return 0;
  if (target != nullptr) {
    if (bdef.is_digital_wet_brush() && target->digital_wet == nullptr)
      target->digital_wet = new DigitalWet(target, kDigitalWetHook, false);
    if (bdef.z_drawing_mask & kZMaskDrawDepth) create_impasto_db(target);
  }

  AutoPainting* painting = AutoPainting::instance();
  Rect margin{0, 0, 0, 0};
  if (!painting->isPlaying()) stroke_max_rect(&margin);

  if (stop_requested()) return 0;
  *changed = Rect{static_cast<SInt16>(area->top - margin.top - 1), static_cast<SInt16>(area->left - margin.left - 1),
                  static_cast<SInt16>(area->bottom + margin.bottom + 1),
                  static_cast<SInt16>(area->right + margin.right + 1)};

  c->auto_stroking = 1;
  const UInt8 kept_playback = stroke_playback;
  stroke_playback = 1;

  SInt32 played = 0;
  if (replay) {
    for (SInt32 i = 0; i < count; ++i) {
      if (stop_requested()) {
        played = 0;
        break;
      }
      SInt32 point[2];
      random_area_point(*area, point);
      play_stroke(point, true, true, 1, 0);
      ++played;
    }
  } else if (painting->SmartStrokesActive()) {
    CSmartStrokes smart;
    played = smart.DoSmartStrokes(painting->SmartSettingsActive(), 5);
  } else if (nstroke >= 1) {  // random strokes need a loaded template
    const float budget = painting->NumberOfRandomStrokes();
    // Progress: the strokes played of the strokes the budget allows, as one pass of one loop whose seeds
    // are the strokes. A stroke counts as played at its batch draw, so the last one reports 1.0.
    gnPasses = 1;
    gnLoops = 1;
    gnSeeds = random_strokes_in_budget(budget);
    gnPass = 0;
    gnLoop = 0;
    do {
      if (stop_requested()) {
        played = 0;
        break;
      }
      SInt32 point[2];
      random_area_point(*area, point);
      SInt16 step = 1;
      if (painting->isPlaying()) {
        painting->generateNextStroke();
        step = 3;
      }
      gnSeed = played + 1;
      if (!play_stroke(point, true, true, step, 0)) break;
      ++played;
      if (static_cast<float>(played) >= budget) break;
      if (painting->isPlaying() && !painting->YieldToSpeedSettings()) break;
    } while (!painting->test_cancel());
  }
  if (stop_requested()) played = 0;

  c->auto_stroking = 0;
  stroke_playback = kept_playback;
  return played;
}

// ---------------------------------------------------------------------------------------------------------
// Random template strokes

void AutoPainting::generateNextStroke() {
  const float r = static_cast<float>(settings.randomness / 65536.0);
  const float a = 1.0f - r;
  const float b = 2.0f * r;
  auto spread = [&](UInt8 random, Fixed v) -> float {
    if (!random) return static_cast<float>(v);
    const float u = static_cast<float>(FixRand());
    return static_cast<float>(static_cast<SInt32>(static_cast<double>(u * b) * static_cast<double>(v) / 65536.0)) +
           static_cast<float>(v) * a;
  };
  const float pressure = spread(settings.randomPressure, settings.pressure);
  const float scale = spread(settings.randomScale, settings.scale);
  const float angle = spread(settings.randomAngle, settings.angle);
  const float factor = static_cast<float>(pressure / 65536.0f);
  const double s = static_cast<double>(static_cast<SInt32>(scale)) / 65536.0;
  const double t = static_cast<double>(static_cast<SInt32>(angle)) / 65536.0;

  DTMasterAffine2D master;
  const double no_offset[2] = {0.0, 0.0};
  master.Init(false, false, 1.0, 1.0, 0.0, s, t, no_offset);
  DTAffine2D matrix;
  matrix.Master(&master);

  if (templateStroke == nullptr || stroke_array == nullptr) return;
  const int n = std::clamp<int>(nstroke, 0, kStrokeArrayPoints);
  for (int i = 0; i < n; ++i) {
    BrushSavePnt p = templateStroke[i];
    const float scaled = static_cast<float>(p.pressure) * factor;
    p.pressure = std::min<SInt32>(static_cast<SInt32>(scaled), 0x10000);
    Vector2D v(static_cast<float>(p.x), static_cast<float>(p.y));
    matrix.Transform(v);
    p.x = static_cast<Fixed>(v.x);
    p.y = static_cast<Fixed>(v.y);
    stroke_array[i] = p;
  }
}

bool AutoPainting::YieldToSpeedSettings() {
  const double pause = (1.0 - settings.speed / 65536.0) / 2.0;
  if (pause <= 0.0001) return true;
  UInt32 now = TickCount();
  const double end = static_cast<double>(now) + pause * kPauseUnitsPerSecond;
  const UInt32 deadline = static_cast<UInt32>(static_cast<UInt64>(end));
  if (now >= deadline || static_cast<UInt64>(deadline) + 120 >= (UInt64{1} << 32)) return true;
  while (now < deadline) {
    now = TickCount();
    if (test_cancel()) return false;
  }
  return true;
}

float AutoPainting::NumberOfRandomStrokes() {
  const float density = std::clamp(static_cast<float>(settings.density / 65536.0), 0.01f, 1.0f);
  float area = 0.0f;
  if (clone_source != nullptr)
    area = static_cast<float>(clone_source->width) * static_cast<float>(clone_source->height);
  return area / 1000000.0f * (density * 50000.0f);
}
