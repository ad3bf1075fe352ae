/*
 * Brings the engine up in two stages: process-wide hooks and tables first, then a table of steps
 * walked in order until one answers false. Small adapters give the steps one signature, so a
 * single loop can run them, and the alert index beside each decides how its failure is reported.
 * The entry function returns 0 either way; the outcome travels through tinvolo_engine_started. A
 * step's number is its position in the table, so inserting or moving a row renumbers those after
 * it for the step hook as well.
 */
#include "engine/autopaint/auto_painting_hooks.h"
#include "engine/autopaint/startup/brush_engine_startup.h"
#include "engine/autopaint/startup/engine_startup.h"
#include "engine/media/common/media_hooks_install.h"

#include <iterator>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/input/pressure_spooler.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/previews/brush_previews.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/databinding/data_source_registry.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/panels/texture_previews.h"
#include "engine/foundation/services/features.h"
#include "engine/foundation/services/monitors.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/strings/string_substitution.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/random_buffer.h"
#include "engine/media/colour/colormix_tables.h"
#include "engine/panels/brush_hooks.h"
#include "engine/panels/layers_palette.h"
#include "engine/panels/mosaic_table.h"
#include "engine/panels/wand_hooks.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/display/transfer_curve.h"
#include "engine/picture/model/shape_creation.h"
#include "engine/picture/raster/raster_colour.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/selection/shape_rendering.h"
#include "engine/picture/views/view_operations.h"
#include "engine/picture/views/waiting_list.h"
#include "engine/readers/colour/transfer_tables.h"
#include "engine/readers/files/resource_dictionaries.h"

// Overwritten by each run of autotinvolomain, so a failed start-up clears the success of an
// earlier one.
bool tinvolo_engine_started = false;

namespace {

// Null until set, and not reset by start-up, so a hook stays in force for later runs until it is
// replaced.
StartupStepHook step_hook = nullptr;

// Adapters for operations that cannot fail or whose answer start-up does not test.
template <auto F>
bool always() {
  // Whatever F returns is dropped, so a step wrapped this way can fail only when the step hook
  // refuses it.
  F();
  return true;
}

bool string_substitution() {
  CStringSubstitution::initInstance();  // its answer is not tested
  return true;
}
bool registry() {
  Ombrix::Tinvolo::DataBinding::DataSourceRegistry::instance()->initialize();
  return true;
}
bool rip_error_callback() {
  // ReportError has an empty body, so errors delivered through this callback have no effect here.
  RIP_SetReportRipErrorCallback(&ReportError);
  return true;
}
bool empty_buffers() {
  initqueue(&buffers);
  return true;
}
bool random_buffer() {
  RandomBuffer::Init(10000);
  return true;
}
// Both initialisers share one row, so refusing step 15 in the hook skips the shape defaults and
// the waiting list together.
bool shapes() {
  init_shape_defaults();
  init_waiting_list();
  return true;
}
bool texture_previews() {
  AppliedTexturePreviews::getInstance();
  return true;
}
// One step for four singletons, although its row names only the first; the returned pointers are
// not needed here.
bool brush_previews() {
  BrushListPreviews::getInstance();
  BrushSizePreviews::getInstance();
  BrushOpacityPreviews::getInstance();
  Layers::getInstance();
  return true;
}
bool rip_dye_tables() {
  RIP_SetAbsorbtionDensityTables(BSR.absorption_table, BSR.density_table);
  return true;
}
bool plugins() {
  // With the feature off the step still answers true, so start-up goes on without plug-ins.
  if (Ombrix::Tinvolo::Feature::Enabled("Plugins")) install_plugins();
  return true;
}
bool spooler() {
  CSpooler* s = CSpooler::getInstance();
  // Set before init, so the spooler already has its stylus setting when init runs.
  s->setRTSEnabled(Ombrix::Tinvolo::Feature::Enabled("RealTimeStylus"));
  s->init();
  return true;
}
bool auto_painting() {
  AutoPainting::instance()->ApplicationFinishedLoading();
  return true;
}
bool current_brush() {
  using Ombrix::Tinvolo::DataBinding::DataSourceRegistry;
  // The registry was initialised at step 5, well before this lookup at step 31. A source that is
  // not registered is passed over and does not fail start-up.
  if (auto* source = DataSourceRegistry::instance()->find(Ombrix::Tinvolo::DataBinding::DataSourceNames::kCurrentBrush))
    source->notify();
  return true;
}

// The second stage. An alert index of 0 means the step ends start-up without an alert when it fails;
// steps that cannot fail answer true. The indices are the alerts' own and skip numbers.
constexpr StartupStep kSteps[] = {
    {"RandomBuffer::Init", &random_buffer, 0},                                   // 1
    {"InitBrushEngine", &always<InitBrushEngine>, 0},                            // 2
    {"CStringSubstitution::initInstance", &string_substitution, 0},              // 3
    {"composite_init", &composite_init, 3},                                      // 4
    {"DataSourceRegistry::initialize", &registry, 0},                            // 5
    {"RIP_SetReportRipErrorCallback", &rip_error_callback, 0},                   // 6
    {"initqueue", &empty_buffers, 0},                                            // 7
    {"riff_init", &riff_init, 5},                                                // 8
    {"picture_init", &picture_init, 6},                                          // 9
    {"frisket_init", &frisket_init, 7},                                          // 10
    {"brush_init", &brush_init, 8},                                              // 11
    {"init_parsing", &init_parsing, 9},                                          // 12
    {"wand_init", &always<wand_init>, 0},                                        // 13
    {"RIP_init", &RIP_init, 0},                                                  // 14
    {"init_shape_defaults", &shapes, 0},                                         // 15
    {"AppliedTexturePreviews::getInstance", &texture_previews, 0},               // 16
    // A paper grain that cannot be had would leave every grain read without a texture.
    {"install_default_grain", &install_default_grain, 0},                        // 17
    {"BrushListPreviews::getInstance", &brush_previews, 0},                      // 18
    {"init_update_table", &always<init_update_table>, 0},                        // 19
    {"load_colormix_tables", &load_colormix_tables, 0},                          // 20
    {"RIP_SetAbsorbtionDensityTables", &rip_dye_tables, 0},                      // 21
    {"set_unity_transfer", &always<set_unity_transfer>, 0},                      // 22
    {"install_plugins", &plugins, 0},                                            // 23
    {"init_mosaic_allocation", &always<init_mosaic_allocation>, 0},              // 24
    {"init_render_shape", &init_render_shape, 11},                               // 25
    {"CSpooler::init", &spooler, 0},                                             // 26
    {"resume_mem_with_mainbuf", &always<resume_mem_with_mainbuf>, 0},            // 27
    {"update_private_scrap", &always<update_private_scrap>, 0},                  // 28
    {"openFromAsiShellEvents", &always<openFromAsiShellEvents>, 0},              // 29
    {"AutoPainting::ApplicationFinishedLoading", &auto_painting, 0},             // 30
    {"notify current brush", &current_brush, 0},                                 // 31
};

}  // namespace

// The count may be null when the caller wants only the table. The pointer refers to static storage
// and must not be freed.
const StartupStep* startup_steps(int* count) {
  if (count) *count = static_cast<int>(std::size(kSteps));
  return kSteps;
}

void set_startup_step_hook(StartupStepHook hook) { step_hook = hook; }

// Progress is suppressed before the first stage and released only after full success, so a failed
// start-up leaves it suppressed.
int autotinvolomain(int, const char**) {
  dbg_printf("***********  autotinvolomain() ****************\n");
  wk_suppress_progress = true;
  main_init1();
  tinvolo_engine_started = main_init2();
  if (tinvolo_engine_started) wk_suppress_progress = false;
  return 0;
}

void main_init1() {
  install_auto_painting_hooks();
  install_media_hooks();
  Monitors::instance()->recalculate();
  set_up_window_structure_size();
  // This stage returns nothing, so a failure here is reported through error and not through
  // tinvolo_engine_started.
  if (!setup_transfer_tables()) error("Error creating global allocation tables.");
  // Zeroed first because get_app_directory leaves its arguments untouched.
  SInt16 volume = 0;
  SInt32 directory = 0;
  get_app_directory(&volume, &directory, nullptr);
}

bool main_init2() {
  // Raised before use, so the first row is step 1.
  int step = 0;
  for (const StartupStep& s : kSteps) {
    ++step;
    // The order of the tests matters: when the hook refuses, run is not called. Refusing step 4,
    // for example, skips composite_init, raises the alert with index 3 and leaves steps 5 to 31
    // unrun.
    const bool ok = (step_hook == nullptr || step_hook(step)) && s.run();
    if (ok) continue;
    // A failing frisket_init raises the alert with index 7, while a failing RIP_init, whose index
    // is 0, ends start-up silently.
    if (s.alert_index != 0) stop_alert(kStartupAlert, s.alert_index, nullptr);
    // Steps that already ran are not undone here; that is left to the clean-up.
    return false;
  }
  return true;  // step 32
}

// Must exist even though it does nothing, because rip_error_callback registers its address.
void ReportError(SInt16) {}

void get_app_directory(SInt16*, SInt32*, unsigned char*) {}
void set_up_window_structure_size() {}
void openFromAsiShellEvents() {}
