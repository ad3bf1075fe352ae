// Impasto lighting of a canvas.
#pragma once

class canvas;

// Gives the canvas its impasto: the lighting map and the depth plane. The lighting comes with the impasto
// media; until then only the depth plane is made. False when it cannot be made.
bool create_impasto(canvas* c);
