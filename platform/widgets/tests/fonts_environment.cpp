// These tests draw text: the view layer's fonts are let go once they are over.
#include "platform/ui/tests/fonts_environment.cpp"
