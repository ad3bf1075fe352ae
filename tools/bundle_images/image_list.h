// The catalogue of the application's bundle images: one row per PNG file, giving the sheet section it is
// shown under, its file name, its size in points (one pixel per point) and the painter call that draws it
// (`cr`, `w` and `h` are the canvas and its size). The generator expands the list to draw the files; the
// build reads the file names from it (tools/bundle_images/BundleImages.cmake), so keep one row per line.
//
// The sizes follow the layouts the screens compute from them:
// - main menu: 100 x 100 buttons, image 20 from the top and the 14-point caption 5 from the foot, the glow
//   centred on the foot; four buttons from x 85 every 140 on a panel 116 below the sub menus;
// - every option-menu icon reaches down under its button's caption and carries a dark caption plate
//   there, so the caption reads over any painting: 100 x 80 in the main menu, 112 x 105 for the paint
//   styles, 90 x 80 and 90 x 75 for transitions and speeds, 80 x 80 for save and share;
// - paint styles: 120 x 110 buttons, image 5 from the top, caption 2 below the foot, in two columns from
//   (45, 30) every 140 across and 110 down; transitions and speeds 90 x 100 (image 10 and 15 from the top,
//   caption 15 from the foot) from x 40 and 30 every 130; save and share 80 x 100 from x 25 every 90;
// - sub menu panels: their buttons' extent with the starting margin on both sides; the music panels
//   hold the music table (two 30-point headers, four 37-point rows) and the song picker inset by
//   (40 or 35, 25) with 60 points less height;
// - comment strip: its size is the background's width by the "More" tab's height, the close button
//   centred 15 above the middle; comment list 250 x 400 with its buttons at 10 from the top;
// - settings popover: its table, inset (20, 45) with 60 less height, holds three 50-point headers and
//   eight 35-point rows without scrolling; the popover is 64 from the top of a 748-high screen and
//   draws its background there, which ends where the landscape main menu begins (y 578), so it leaves
//   the menu's "Save & Share" free;
// - play strip: 60 x 60 touch areas 5 from its ends with the arrows 20 from the ends;
// - picture frames 110 wide with the inner rectangles of the album tiles, the name below from y 115;
// - navigation bar 44 high and up to 1024 wide; tabs fill a 330-wide view as 175 + 165 overlapping by 20;
//   gear and logo share a 200 x 44 widget;
// - launch images: the screen, 768 x 1024 and 1024 x 768.
//
// BUNDLE_IMAGE(section, file name, width, height, painter call)

BUNDLE_IMAGE("Main menu", "Style_white.png", 100, 80, main_icon(cr, w, h, glyph::palette, GlyphState::normal))
BUNDLE_IMAGE("Main menu", "Style_blue.png", 100, 80, main_icon(cr, w, h, glyph::palette, GlyphState::tapped))
BUNDLE_IMAGE("Main menu", "transition_white.png", 100, 80, main_icon(cr, w, h, glyph::slides, GlyphState::normal))
BUNDLE_IMAGE("Main menu", "transition_blue.png", 100, 80, main_icon(cr, w, h, glyph::slides, GlyphState::tapped))
BUNDLE_IMAGE("Main menu", "music_white.png", 100, 80, main_icon(cr, w, h, glyph::notes, GlyphState::normal))
BUNDLE_IMAGE("Main menu", "music_blue.png", 100, 80, main_icon(cr, w, h, glyph::notes, GlyphState::tapped))
BUNDLE_IMAGE("Main menu", "save&share_white.png", 100, 80, main_icon(cr, w, h, glyph::share, GlyphState::normal))
BUNDLE_IMAGE("Main menu", "save&share_blue.png", 100, 80, main_icon(cr, w, h, glyph::share, GlyphState::tapped))
BUNDLE_IMAGE("Main menu", "save&share_grey.png", 100, 80, main_icon(cr, w, h, glyph::share, GlyphState::disabled))
BUNDLE_IMAGE("Main menu", "glow.png", 100, 100, menu_glow(cr, w, h))
BUNDLE_IMAGE("Main menu", "control-panel.png", 690, 110, control_panel(cr, w, h))

BUNDLE_IMAGE("Painting styles", "OilPainting.png", 112, 105, style_icon(cr, w, h, PaintStyle::oil, false))
BUNDLE_IMAGE("Painting styles", "OilPainting_ontap.png", 112, 105, style_icon(cr, w, h, PaintStyle::oil, true))
BUNDLE_IMAGE("Painting styles", "Impressionist.png", 112, 105, style_icon(cr, w, h, PaintStyle::impressionist, false))
BUNDLE_IMAGE("Painting styles", "Impressionist_ontap.png", 112, 105, style_icon(cr, w, h, PaintStyle::impressionist, true))
BUNDLE_IMAGE("Painting styles", "modern.png", 112, 105, style_icon(cr, w, h, PaintStyle::modern, false))
BUNDLE_IMAGE("Painting styles", "modern_ontap.png", 112, 105, style_icon(cr, w, h, PaintStyle::modern, true))
BUNDLE_IMAGE("Painting styles", "Pen&Ink.png", 112, 105, style_icon(cr, w, h, PaintStyle::pen_and_ink, false))
BUNDLE_IMAGE("Painting styles", "Pen&Ink_ontap.png", 112, 105, style_icon(cr, w, h, PaintStyle::pen_and_ink, true))
BUNDLE_IMAGE("Painting styles", "Illustration.png", 112, 105, style_icon(cr, w, h, PaintStyle::illustration, false))
BUNDLE_IMAGE("Painting styles", "Illustration_ontap.png", 112, 105, style_icon(cr, w, h, PaintStyle::illustration, true))
BUNDLE_IMAGE("Painting styles", "random.png", 112, 105, random_style_icon(cr, w, h, false))
BUNDLE_IMAGE("Painting styles", "random_ontap.png", 112, 105, random_style_icon(cr, w, h, true))
BUNDLE_IMAGE("Painting styles", "style_background.png", 350, 380, sub_panel(cr, w, h, 150))

BUNDLE_IMAGE("Transitions", "paint.png", 90, 80, sub_icon(cr, w, h, glyph::brush, GlyphState::normal))
BUNDLE_IMAGE("Transitions", "paint_ontap.png", 90, 80, sub_icon(cr, w, h, glyph::brush, GlyphState::tapped))
BUNDLE_IMAGE("Transitions", "none.png", 90, 80, sub_icon(cr, w, h, glyph::picture, GlyphState::normal))
BUNDLE_IMAGE("Transitions", "none_ontap.png", 90, 80, sub_icon(cr, w, h, glyph::picture, GlyphState::tapped))
BUNDLE_IMAGE("Transitions", "transition_background.png", 300, 140, sub_panel(cr, w, h, 165))

BUNDLE_IMAGE("Speeds", "slow.png", 90, 75, sub_icon(cr, w, h, glyph::gauge_slow, GlyphState::normal))
BUNDLE_IMAGE("Speeds", "slow_ontap.png", 90, 75, sub_icon(cr, w, h, glyph::gauge_slow, GlyphState::tapped))
BUNDLE_IMAGE("Speeds", "medium.png", 90, 75, sub_icon(cr, w, h, glyph::gauge_medium, GlyphState::normal))
BUNDLE_IMAGE("Speeds", "medium_ontap.png", 90, 75, sub_icon(cr, w, h, glyph::gauge_medium, GlyphState::tapped))
BUNDLE_IMAGE("Speeds", "High.png", 90, 75, sub_icon(cr, w, h, glyph::gauge_high, GlyphState::normal))
BUNDLE_IMAGE("Speeds", "High_ontap.png", 90, 75, sub_icon(cr, w, h, glyph::gauge_high, GlyphState::tapped))
BUNDLE_IMAGE("Speeds", "speed_background.png", 410, 140, sub_panel(cr, w, h, 0))

BUNDLE_IMAGE("Music", "music_background1.png", 380, 300, sub_panel(cr, w, h, 205))
BUNDLE_IMAGE("Music", "music_background2.png", 480, 460, sub_panel(cr, w, h, 205))

BUNDLE_IMAGE("Save and share", "postFB.png", 80, 80, sub_icon(cr, w, h, glyph::post, GlyphState::normal))
BUNDLE_IMAGE("Save and share", "postFB_ontap.png", 80, 80, sub_icon(cr, w, h, glyph::post, GlyphState::tapped))
BUNDLE_IMAGE("Save and share", "mail.png", 80, 80, sub_icon(cr, w, h, glyph::mail, GlyphState::normal))
BUNDLE_IMAGE("Save and share", "mail_ontap.png", 80, 80, sub_icon(cr, w, h, glyph::mail, GlyphState::tapped))
BUNDLE_IMAGE("Save and share", "save.png", 80, 80, sub_icon(cr, w, h, glyph::save, GlyphState::normal))
BUNDLE_IMAGE("Save and share", "save_ontap.png", 80, 80, sub_icon(cr, w, h, glyph::save, GlyphState::tapped))
BUNDLE_IMAGE("Save and share", "save&share_background.png", 310, 140, sub_panel(cr, w, h, 185))

BUNDLE_IMAGE("Comments", "comment_background1.png", 600, 60, comment_strip(cr, w, h))
BUNDLE_IMAGE("Comments", "comment_background2.png", 250, 400, comment_panel(cr, w, h))
BUNDLE_IMAGE("Comments", "close.png", 30, 30, round_button(cr, w, h, glyph::cross, false))
BUNDLE_IMAGE("Comments", "close_ontap.png", 30, 30, round_button(cr, w, h, glyph::cross, true))
BUNDLE_IMAGE("Comments", "ico_minimize.png", 30, 30, round_button(cr, w, h, glyph::minus, false))
BUNDLE_IMAGE("Comments", "ico_minimize_ontap.png", 30, 30, round_button(cr, w, h, glyph::minus, true))
BUNDLE_IMAGE("Comments", "more.png", 90, 60, more_tab(cr, w, h, false))
BUNDLE_IMAGE("Comments", "more_ontap.png", 90, 60, more_tab(cr, w, h, true))

BUNDLE_IMAGE("Settings", "options_background.png", 360, 514, options_panel(cr, w, h, 337))
BUNDLE_IMAGE("Settings", "checkmark.png", 24, 24, check_mark(cr, w, h))

BUNDLE_IMAGE("Play controls", "play_background.png", 300, 80, play_panel(cr, w, h))
BUNDLE_IMAGE("Play controls", "prev-arrow.png", 40, 40, skip_button(cr, w, h, glyph::previous, GlyphState::normal))
BUNDLE_IMAGE("Play controls", "prev-arrow-ontap.png", 40, 40, skip_button(cr, w, h, glyph::previous, GlyphState::tapped))
BUNDLE_IMAGE("Play controls", "prev-arrow-disable.png", 40, 40, skip_button(cr, w, h, glyph::previous, GlyphState::disabled))
BUNDLE_IMAGE("Play controls", "play.png", 60, 60, play_button(cr, w, h, false))
BUNDLE_IMAGE("Play controls", "play_ontap.png", 60, 60, play_button(cr, w, h, true))
BUNDLE_IMAGE("Play controls", "next-arrow.png", 40, 40, skip_button(cr, w, h, glyph::next, GlyphState::normal))
BUNDLE_IMAGE("Play controls", "next-arrow-ontap.png", 40, 40, skip_button(cr, w, h, glyph::next, GlyphState::tapped))
BUNDLE_IMAGE("Play controls", "next-arrow-disable.png", 40, 40, skip_button(cr, w, h, glyph::next, GlyphState::disabled))
BUNDLE_IMAGE("Play controls", "Paint&Share_ON.png", 160, 36, paint_share_switch(cr, w, h, true))
BUNDLE_IMAGE("Play controls", "Paint&Share_OFF.png", 160, 36, paint_share_switch(cr, w, h, false))

BUNDLE_IMAGE("Album chooser", "frame1.png", 110, 110, picture_frame(cr, w, h, 0))
BUNDLE_IMAGE("Album chooser", "frame2.png", 110, 110, picture_frame(cr, w, h, 1))
BUNDLE_IMAGE("Album chooser", "frame3.png", 110, 110, picture_frame(cr, w, h, 2))
BUNDLE_IMAGE("Album chooser", "frame4.png", 110, 110, picture_frame(cr, w, h, 3))
BUNDLE_IMAGE("Album chooser", "frame5.png", 110, 110, picture_frame(cr, w, h, 4))
BUNDLE_IMAGE("Album chooser", "select.png", 30, 30, select_mark(cr, w, h))
BUNDLE_IMAGE("Album chooser", "selectall_background.png", 430, 64, select_all_backdrop(cr, w, h))

BUNDLE_IMAGE("Navigation bar", "Ico_Options.png", 34, 34, gear_button(cr, w, h, false))
BUNDLE_IMAGE("Navigation bar", "Ico_Options_ontap.png", 34, 34, gear_button(cr, w, h, true))
BUNDLE_IMAGE("Navigation bar", "logo2.png", 150, 32, logo(cr, w, h))
BUNDLE_IMAGE("Navigation bar", "tab.png", 175, 44, nav_tab(cr, w, h, true))
BUNDLE_IMAGE("Navigation bar", "tab2.png", 175, 44, nav_tab(cr, w, h, false))
BUNDLE_IMAGE("Navigation bar", "toolbar.png", 1024, 44, nav_bar(cr, w, h, false))
BUNDLE_IMAGE("Navigation bar", "toolbar_hor.png", 1024, 44, nav_bar(cr, w, h, true))

BUNDLE_IMAGE("Launch images", "Default-Portrait.png", 768, 1024, launch_image(cr, w, h))
BUNDLE_IMAGE("Launch images", "Default-Landscape.png", 1024, 768, launch_image(cr, w, h))
