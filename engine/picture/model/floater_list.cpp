/*
 * Creates and names floaters, walks the canvas's tree of them, and mirrors the current floater's
 * settings into globals and update messages. The searches and counts share one recursive walk,
 * flo_list_traverse, whose procedures report through file-level variables, so a walk must be
 * started with flo_list_traverse_init and its results read before the next one begins. The for_all
 * walkers are separate recursions that simply hand items to a procedure. flo_reset ties the
 * settings together: it reads the current floater, stores its values through the small setters
 * and, on request, rebuilds the list shown in the layers palette.
 */
#include "engine/picture/model/floater_list.h"

#include <cstring>
#include <string>

#include "engine/core/engine_globals.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/panels/layers_palette.h"
#include "engine/picture/compositing/floater_opacity.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/model/cruiser_iterator.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/selection/selection_state.h"

SInt32 flt_index = 0;
UInt8 flt_aborted = 0;
cruiser_group* flt_containing_pic = nullptr;
cruiser* flt_outermost_pic = nullptr;
cruiser* find_layer_result = nullptr;
cruiser* ocg_pic = nullptr;
UInt8 sel_virgin = 0;
Rect sel_rect{0, 0, 0, 0};
SInt16 sel_number = 0;
cruiser* sel_first_pic = nullptr;

SInt32 floater_feather = 0;
SInt32 old_feather = 0;
SInt32 local_lineWidth = 0;
UInt8 dont_flo_reset = 0;

TKdStringUTF8 pre_num_str;
TKdStringUTF8 post_num_str;
SInt32 largest_name_index = 0;

namespace {

constexpr UInt16 kFullOpacity = 0xFFFF;

// Update ids of the current floater's settings.
constexpr SInt16 kUpdateDepthMethod = 185;
constexpr SInt16 kUpdateCompositeMethod = 186;
constexpr SInt16 kUpdateFeather = 188;
constexpr SInt16 kUpdateFloaterList = 192;
constexpr SInt16 kUpdateItemMask = 193;
constexpr SInt16 kUpdateOpacity = 195;
constexpr SInt16 kUpdateMediaLayerControls = 279;
constexpr SInt16 kUpdateLayerControls = 274;
constexpr SInt16 kUpdateLineWidth = 304;
constexpr SInt16 kUpdateNotPaintable = 389;

// String list 1 entries of the other layer base names.
constexpr short kWaterColourLayerName = 631;
constexpr short kLiquidInkLayerName = 624;

const char kNumberPlaceholder[] = "%d";

// The number part of a name made from pre_num_str and post_num_str counts toward largest_name_index.
void find_largest_name2_proc(cruiser* item) {
  // Takes the text between the two fixed parts as the number. With "Layer " before and nothing
  // after, "Layer 12" gives 12. Names that do not fit the pattern are passed over, and a smaller
  // number leaves the maximum as it is.
  const std::string name = item->name.GetUTF8();
  const std::string pre = pre_num_str.GetUTF8();
  const std::string post = post_num_str.GetUTF8();
  if (name.compare(0, pre.size(), pre) != 0) return;
  size_t end = name.size();
  if (!post.empty()) {
    // The length is tested first so that prefix and suffix cannot share characters: with "a-" and
    // "-b", the name "a-b" has 3 characters where 4 are needed and is refused. It also keeps the
    // subtraction from wrapping.
    if (name.size() < pre.size() + post.size() || name.compare(name.size() - post.size(), post.size(), post) != 0)
      return;
    end = name.size() - post.size();
  }
  TKdStringUTF8 number;
  number.FromCPtr(name.substr(pre.size(), end - pre.size()).c_str());
  const SInt32 n = number.ToInt32();
  if (n > largest_name_index) largest_name_index = n;
}

// The list is circular, so the last child's next link is the head inside the group itself. The
// head has no owner item to return, hence null.
cruiser* next_sibling(cruiser* c, cruiser_group* group) {
  return c->link.next == &group->children ? nullptr : owner_of<cruiser>(c->link.next);
}

// Walks the children of a group: containers are entered (open groups and picture layers with children),
// procs are given what the walker selects.
void fafg_group(cruiser_group* group, flo_item_proc proc, bool with_groups) {
  for (cruiser* c = first_in<cruiser>(&group->children); c != nullptr;) {
    // Fetched before proc runs, so proc may unlink or free a childless item without breaking the
    // walk.
    cruiser* next = next_sibling(c, group);
    if (is_container(c)) {
      // The container is reported before its children and is still needed afterwards, so proc must
      // not free it. The open flag is not tested here: items in closed groups are visited too.
      if (c->kind == kKindPixelLayer || with_groups) proc(c);
      fafg_group(static_cast<cruiser_group*>(c), proc, with_groups);
    } else {
      proc(c);
    }
    c = next;
  }
}

// An open group is never reported itself, only walked, while a closed group is handed over as a
// single item and its children are not reached. With shapes_only a closed group is skipped
// altogether.
void fasf_group(cruiser_group* group, flo_item_proc proc, bool all, bool shapes_only) {
  for (cruiser* c = first_in<cruiser>(&group->children); c != nullptr;) {
    cruiser* next = next_sibling(c, group);
    const bool counts = all || c->selected;
    if (c->kind == kKindGroup && c->open) {
      fasf_group(static_cast<cruiser_group*>(c), proc, all, shapes_only);
    } else if (c->kind == kKindPixelLayer && is_container(c)) {
      if (counts && !shapes_only) proc(c);
      // Passes `counts` down as the new `all`, so the children of a selected picture layer are
      // reported even when they are not selected themselves. An open group passes its own `all` on
      // unchanged.
      fasf_group(static_cast<cruiser_group*>(c), proc, counts, shapes_only);
    } else if (counts && (!shapes_only || c->kind == kKindShape)) {
      proc(c);
    }
    c = next;
  }
}

// Never stops the walk, so each node the walk reaches gets its level and is counted.
SInt16 accept_all_proc(cruiser_group*, cruiser*, SInt32, SInt16, void*) { return 1; }

// Matches only while the parameter is null. With any other parameter the walk runs to its end and
// find_layer_result stays null.
SInt16 find_shape_proc(cruiser_group*, cruiser* node, SInt32, SInt16, void* parameter) {
  if (parameter == nullptr && node->kind == kKindShape) {
    find_layer_result = node;
    return 0;
  }
  return 1;
}

// Stopping at the node is the whole result: flo_list_traverse records the containers around it
// while it unwinds.
SInt16 find_node_proc(cruiser_group*, cruiser* node, SInt32, SInt16, void*) { return node == ocg_pic ? 0 : 1; }

SInt16 selection_survey_proc(cruiser_group*, cruiser* node, SInt32, SInt16, void*) {
  if (!node->selected) return 1;
  ++sel_number;
  // The first selected node supplies the starting rectangle, so bounds left from an earlier survey
  // never enter the union.
  if (sel_virgin) {
    sel_virgin = 0;
    sel_first_pic = node;
    sel_rect = node->bounds;
  } else {
    Rect joined;
    UnionRect(&sel_rect, &node->bounds, &joined);
    sel_rect = joined;
  }
  return 1;
}

void copy_layer_mask_flags(const layer* l) {
  local_item_protect = l->masked;
  local_item_inverted = l->invert_mask;
  // The stored modes are one higher than what protect_mode returns.
  local_item_mode = static_cast<SInt16>(protect_mode(l->masked != 0, l->invert_mask != 0) + 1);
  local_image_protect = l->positional;
  local_image_inverted = l->inverted;
  local_image_mode = static_cast<SInt16>(protect_mode(l->positional != 0, l->inverted != 0) + 1);
}

void clear_local_mask_flags() {
  local_item_protect = local_item_inverted = 0;
  local_image_protect = local_image_inverted = 0;
  local_image_mode = 1;
}

void publish_floater_opacity(SInt32 opacity) {
  floater_opacity = opacity;
  update_fixed_dispatcher(kUpdateOpacity, opacity, false);
}

// Method and depth method of a layer, each published when accepted.
void take_layer_methods(const layer* l) {
  if (SetAlgorithm(l->composite_mode)) update_short_dispatcher(kUpdateCompositeMethod, l->composite_mode, false);
  if (SetDepthAlgorithm(l->composite_mode2)) update_short_dispatcher(kUpdateDepthMethod, l->composite_mode2, false);
}

void take_feather(SInt32 feather) {
  // Must come before the setter, which overwrites floater_feather.
  old_feather = floater_feather;
  set_floater_feather(feather);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation and naming

layer* create_floater(canvas* c, int left, int top, int width, int height, bool own_plane, bool near_current,
                      UInt32 fill, bool select, bool, bool name_it) {
  if (c == nullptr) return nullptr;
  // Rect takes top, left, bottom, right. Left 10, top 20, width 100 and height 50 give {20, 10,
  // 70, 110}. Edges are narrowed to 16 bits, so the sums must fit that range.
  Rect r{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(top + height),
         static_cast<SInt16>(left + width)};
  layer* f = make_floating_picture(c, &r, fill);
  if (f == nullptr) return nullptr;
  f->kind = kKindPixelLayer;
  if (own_plane) {
    if (!picture_database::new_database(f->second_db, f, f->width, f->height, 0, tile_data_pixels, true, 0, 0)) {
      // The floater is not in any list yet, so disposing it is all the cleanup a failed plane
      // needs.
      dispose_cruiser(f);
      return nullptr;
    }
    f->kind = kKindWaterColour;
    f->composite_mode = 1;
  }
  f->floating = 1;
  f->shown = 1;
  f->bounds = r;
  // Chosen so that origin plus offset gives the requested corner: with left 10 and origin_h 4, the
  // offset is 6.
  f->offset_h = static_cast<SInt16>(left - f->origin_h);
  f->offset_v = static_cast<SInt16>(top - f->origin_v);
  f->opacity = kFullOpacity;
  f->masked = 1;
  // Named before it is linked, so the search for the largest number does not meet the new
  // floater's own name.
  if (name_it) name_this_layer(f, c);

  if (!near_current) {
    // insqueue places the new link behind the given one. Behind the last link means the end of the
    // list; behind the head, as in the last branch, means the front.
    insqueue(c->children.prev, &f->link);
  } else if (is_floating(c)) {
    cruiser* current = c->current_floater;
    cruiser* around = find_tightest_enclosing_group(c, current);
    // When the current floater is a picture layer inside another picture layer, the new one goes
    // behind the outer layer rather than among its children.
    if (around != nullptr && around != c && around->kind == kKindPixelLayer && current->kind == kKindPixelLayer) {
      insqueue(&around->link, &f->link);
      deselect_floater(c, false);
    } else {
      insqueue(&current->link, &f->link);
    }
  } else {
    insqueue(&c->children, &f->link);
  }
  if (select) {
    // Selecting comes after linking, so the floater is already part of the canvas's tree when
    // select_floater receives it.
    select_floater(c, f, false, false, false);
    inval_floating_selection(c, f);
  }
  return f;
}

void name_this_layer(cruiser* item, canvas* c) {
  // Shapes, groups and other kinds keep the name they have.
  if (item == nullptr || c == nullptr || !is_pixel_layer_kind(item->kind)) return;
  const short index = item->kind == kKindWaterColour ? kWaterColourLayerName
                      : item->kind == kKindLiquidInk ? kLiquidInkLayerName
                                                     : kLayerName;
  TKdStringUTF8 base;
  GetIndexString(base, kLayerNameList, index);
  set_cruiser_name_to_highest_number(c, base, item->name);
}

void set_cruiser_name_to_highest_number(cruiser_group* group, const TKdStringUTF8& base, TKdStringUTF8& name) {
  const std::string text = base.GetUTF8();
  const size_t at = text.find(kNumberPlaceholder);
  SInt32 number = 1;
  if (group != nullptr) {
    // Without a placeholder there is no place for a number, so the existing name stays.
    if (at == std::string::npos) return;
    pre_num_str.FromCPtr(text.substr(0, at).c_str());
    post_num_str.FromCPtr(text.substr(at + 2).c_str());
    // The search only ever raises this value, so it has to start from 0 each time.
    largest_name_index = 0;
    for_all_floaters_including_group(group, &find_largest_name2_proc);
    // Names numbered 3 and 7 give 8; gaps are not filled. The sum is taken unsigned because adding
    // 1 to 2147483647 as a signed value would be undefined.
    number = static_cast<SInt32>(static_cast<UInt32>(largest_name_index) + 1u);
    if (number == 0) number = 1;
  }
  // The number replaces the placeholder as text: the base name is never used as a format.
  std::string result = text;
  if (at != std::string::npos) result.replace(at, 2, std::to_string(number));
  name.FromCPtr(result.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Walks and searches

void flo_list_traverse_init() {
  // Needed before each new walk. A leftover flt_aborted would make the walk return after the first
  // container it enters, and flt_index would go on from the old count.
  flt_index = 0;
  flt_aborted = 0;
  flt_containing_pic = nullptr;
  flt_outermost_pic = nullptr;
}

void flo_list_traverse(cruiser_group* group, flo_traverse_proc proc, SInt16 level, void* parameter) {
  if (group == nullptr) return;
  for (cruiser* c = first_in<cruiser>(&group->children); c != nullptr;) {
    cruiser* next = next_sibling(c, group);
    // The level is stored before proc is called, so the node on which a walk stops has its level
    // too.
    c->shown = level;
    if (proc != nullptr && proc(group, c, flt_index, level, parameter) == 0) {
      // The stopping node is not counted, so flt_index is left holding its index: a stop on the
      // third node leaves 2.
      flt_aborted = 1;
      flt_containing_pic = group;
      return;
    }
    ++flt_index;
    if (is_container(c) && (c->kind == kKindPixelLayer || c->open)) {
      flo_list_traverse(static_cast<cruiser_group*>(c), proc, static_cast<SInt16>(level + 1), parameter);
      // The flag ends each outer call in turn. Only the call at level 1 notes its container, so
      // walks that need the outermost one must start at level 1, and a stop directly in the top
      // list leaves it null.
      if (flt_aborted) {
        if (level == 1) flt_outermost_pic = c;
        return;
      }
    }
    c = next;
  }
}

SInt32 flo_list_traverse_term() { return flt_index; }

cruiser* flo_list_traverse_outermost_pic() { return flt_outermost_pic; }

// For the pixel layer kinds the walk sets levels and counts nodes but never stores a result, so
// the answer is null, as it is for kinds with no procedure.
cruiser* find_layer(canvas* c, SInt16 kind, void* parameter) {
  find_layer_result = nullptr;
  flo_traverse_proc proc = nullptr;
  if (kind == kKindShape)
    proc = &find_shape_proc;
  else if (is_pixel_layer_kind(kind))
    proc = &accept_all_proc;
  if (proc == nullptr) return nullptr;
  flo_list_traverse_init();
  flo_list_traverse(c, proc, 1, parameter);
  flo_list_traverse_term();
  return find_layer_result;
}

cruiser* outermost_enclosing_group(cruiser* item) {
  ocg_pic = item;
  flo_list_traverse_init();
  // Without a main canvas the walk returns at once and the result stays null from the
  // initialisation.
  flo_list_traverse(canvas::main_buffer, &find_node_proc, 1, nullptr);
  flo_list_traverse_term();
  return flt_outermost_pic;
}

cruiser* find_tightest_enclosing_group(cruiser_group* group, cruiser* sought) {
  if (group == nullptr || sought == nullptr) return nullptr;
  CruiserIterator walk(&group->children, true, false);
  while (cruiser* c = walk.prev_item()) {
    if (c != sought) continue;
    // With groups asked for, the walk returns a container just after stepping into it, so
    // enclosing[depth] is the container itself and its parent sits one level lower. One in the top
    // list comes back at depth 1 and yields the group. A leaf has not been stepped into, so its
    // parent is at depth itself.
    if (is_container(c)) return walk.depth > 1 ? walk.enclosing[walk.depth - 1] : group;
    return walk.depth > 0 ? walk.enclosing[walk.depth] : group;
  }
  return nullptr;
}

bool floating_picture_selection(Rect* rect, SInt16* count, cruiser** first) {
  sel_virgin = 1;
  sel_number = 0;
  sel_first_pic = nullptr;
  flo_list_traverse_init();
  flo_list_traverse(canvas::main_buffer, &selection_survey_proc, 1, nullptr);
  flo_list_traverse_term();
  if (count) *count = sel_number;
  // With nothing selected, `rect` is left untouched, so callers must check the result before using
  // it.
  if (sel_number == 0) {
    if (first) *first = nullptr;
    return false;
  }
  if (rect) *rect = sel_rect;
  if (first) *first = sel_first_pic;
  return true;
}

SInt16 number_of_floating_pictures(picture* p) {
  if (p == nullptr) return 0;
  flo_list_traverse_init();
  // A null procedure cannot stop the walk, so the final index equals the number of nodes reached.
  // The walk also rewrites the level of each of them.
  flo_list_traverse(p, nullptr, 1, nullptr);
  return static_cast<SInt16>(flo_list_traverse_term());
}

void for_all_floaters_including_group(cruiser_group* group, flo_item_proc proc) {
  if (group == nullptr || proc == nullptr) return;
  fafg_group(group, proc, true);
}

void for_all_floaters(flo_item_proc proc) {
  // Closed groups arrive as one item, so a procedure that must reach their contents has to descend
  // by itself.
  if (canvas::main_buffer && proc) fasf_group(canvas::main_buffer, proc, true, false);
}

void for_all_selected_floaters(flo_item_proc proc) {
  if (canvas::main_buffer && proc) fasf_group(canvas::main_buffer, proc, false, false);
}

void for_all_selected_shapes(flo_item_proc proc) {
  // Shapes inside a closed group are not reached, even if they are selected.
  if (canvas::main_buffer && proc) fasf_group(canvas::main_buffer, proc, false, true);
}

// ---------------------------------------------------------------------------------------------------------
// The current floater's settings

void flo_reset(bool rebuild) {
  if (dont_flo_reset) return;
  canvas* c = canvas::main_buffer;
  cruiser* cur = c ? c->current_floater : nullptr;
  // Execution goes on after this block: with no canvas, cur is null as well, so the defaults in
  // the last branch are still published.
  if (c == nullptr) {
    for (SInt16 id : {kUpdateMediaLayerControls, kUpdateLayerControls, kUpdateDepthMethod, kUpdateCompositeMethod,
                      kUpdateOpacity})
      enable_disable_objects_in_updt_cat(false, id, false);
  }
  sLayerSelected = cur != nullptr;

  if (cur != nullptr) {
    update_bool_dispatcher(kUpdateNotPaintable, (cur->attributes & kCruiserNotPaintable) != 0, false);
    if (cur->kind == kKindGroup) {
      // A group has no method, opacity, line width or feather of its own here, so fixed values
      // replace those of the floater that was current before.
      SetAlgorithm(0);
      update_short_dispatcher(kUpdateCompositeMethod, 0, false);
      SetDepthAlgorithm(0);
      update_short_dispatcher(kUpdateDepthMethod, 0, false);
      publish_floater_opacity(kFullOpacity);
      set_shape_linewidth(0);
      take_feather(0);
      clear_local_mask_flags();
    } else if (is_pixel_layer_kind(cur->kind)) {
      const layer* l = static_cast<layer*>(cur);
      take_layer_methods(l);
      publish_floater_opacity(l->opacity);
      take_feather(l->feather);
      copy_layer_mask_flags(l);
      if (cur->kind != kKindPixelLayer) enable_disable_objects_in_updt_cat(false, kUpdateMediaLayerControls, false);
    } else if (cur->kind == kKindShape) {
      const shape* s = static_cast<shape*>(cur);
      // A shape's method comes from its fill, and its depth method is set to 0. Feather and mask
      // flags are reset too, so none remain from a layer.
      const SInt16 method = s->fill_method();
      SetCompositeMethod(method);
      SetAlgorithm(method);
      update_short_dispatcher(kUpdateCompositeMethod, method, false);
      SetDepthAlgorithm(0);
      update_short_dispatcher(kUpdateDepthMethod, 0, false);
      set_floater_opacity(s->opacity());
      set_shape_linewidth(s->line_width());
      take_feather(0);
      clear_local_mask_flags();
    } else if (cur->kind == kKindPlugInLayer) {
      const layer* l = static_cast<layer*>(cur);
      set_floater_opacity(l->opacity);
      take_layer_methods(l);
      take_feather(l->feather);
      // Only the image mask flags are taken from a plug-in layer; the item mask flags are not
      // written in this branch.
      local_image_protect = l->positional;
      local_image_inverted = l->inverted;
      local_image_mode = static_cast<SInt16>(protect_mode(l->positional != 0, l->inverted != 0) + 1);
    }
    update_short_dispatcher(kUpdateItemMask, get_item_mask_value(), false);
    // redo_flo_list ends with the same corner update, so either path performs it once.
    if (rebuild)
      redo_flo_list();
    else
      update_layer_corner_info(false);
  } else {
    SetAlgorithm(0);
    SetDepthAlgorithm(0);
    set_floater_opacity(kFullOpacity);
    set_shape_linewidth(0);
    // Set to 0 directly instead of through take_feather, so the previous floater's feather is not
    // remembered once nothing is current.
    old_feather = 0;
    set_floater_feather(0);
    local_item_protect = local_item_inverted = 0;
    local_image_protect = local_image_inverted = 0;
    update_short_dispatcher(kUpdateItemMask, get_item_mask_value(), false);
    update_short_dispatcher(kUpdateCompositeMethod, 0, false);
    update_short_dispatcher(kUpdateDepthMethod, 0, false);
    update_fixed_dispatcher(kUpdateOpacity, floater_opacity, false);
    if (rebuild) redo_flo_list();
  }
  display_brush_caution_icon();
}

// Does not change current_floater: the last step publishes the settings of whatever is still
// current, without rebuilding the list.
void flo_deselect(canvas* c) {
  delete_empty_text_floater(c);
  deselect_all_floating_selections();
  flo_reset(false);
}

// Text items hold no text on this platform, so an empty one is never there to delete.
void delete_empty_text_floater(canvas*) {}

void init_flo_list() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  // The count is not used. What remains of the walk is a fresh level in each node it reached, in
  // place before the palette is initialised.
  number_of_floating_pictures(c);
  Layers::getInstance()->Initialize();
}

// The update and the corner refresh go out even without a canvas, when init_flo_list has returned
// early.
void redo_flo_list() {
  init_flo_list();
  update_void_dispatcher(kUpdateFloaterList, false);
  update_layer_corner_info(false);
}

void set_floater_opacity(SInt32 opacity) { publish_floater_opacity(opacity); }

// Does not keep the old value; callers that need it in old_feather go through take_feather.
void set_floater_feather(SInt32 feather) {
  floater_feather = feather;
  update_fixed_dispatcher(kUpdateFeather, feather, true);
}

void set_shape_linewidth(SInt32 width) {
  local_lineWidth = width;
  update_fixed_dispatcher(kUpdateLineWidth, width, false);
}

void opacity_floating_respond_proc() {
  if (canvas::main_buffer == nullptr) return;
  // Visits the selected shapes only; selected layers are not passed to the procedure.
  for_all_selected_shapes(&change_opacity_proc);
  rec_floatwin_opacity(floater_opacity);
}

SInt16 number_of_displayable_elements() { return 0; }
SInt16 get_floating_picture_index() { return 0; }
void draw_floating_selection(palette_obj*, cruiser*, int, int) {}
void deselect_all_floating_selections() {}
// Must remain a real function because opacity_floating_respond_proc passes its address to the
// shape walk.
void change_opacity_proc(cruiser*) {}
void rec_floatwin_opacity(SInt32) {}
