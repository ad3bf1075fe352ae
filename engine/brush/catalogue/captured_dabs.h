// The two compiled-in captured dab pictures: 8-bit coverage values row by row (0 empty, 255 full).
//
// brushImpressionistCloner (48 x 48) is a round bristle stamp: clumps of hair tips packed inside a soft
// round outline, each clump a short streak with its own density. brushSquareGrainyPastle (148 x 148) is a
// square pastel stamp: a chalk block with ragged edges, broken by paper tooth. Both are computed once,
// deterministically from fixed seeds: the same bytes on every run.
#pragma once

#include "engine/foundation/types.h"

inline constexpr int kImpressionistClonerSize = 48;
inline constexpr int kSquareGrainyPastelSize = 148;

// 2304 and 21904 bytes.
UInt8 const* brushImpressionistCloner();
UInt8 const* brushSquareGrainyPastle();
