#pragma once
// The game's own screens, each painted from scratch: the loading picture, the maker's logo,
// the title, how to play, the credits and the closing picture.

#include "gif/gif_writer.h"

namespace quorvex::art {

GifImage loading_picture();
GifImage logo_picture();
GifImage title_picture();
GifImage help_picture();
GifImage credits_picture();
GifImage closing_picture();

}  // namespace quorvex::art
