// Announcements of brush changes to the brush controller.
#pragma once

// Announces a rebuilt brush.
void build_brush_notify_change();
