// Announces a rebuilt brush to the brush controller.
#pragma once

void build_brush_notify_change();
