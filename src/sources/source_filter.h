// The file-open dialog's filter for source files: four choices, each a description and a pattern
// list. The blanks after some semicolons belong to the text.
#pragma once

namespace tavero::sources {

inline constexpr const char* SourceFileFilter =
    "All Supported Files|*.mov;*.qt;*.mp4;*.m4a|QuickTime Files (*.mov, *.qt)|*.mov; "
    "*.qt|MPEG-4 Audio Files (*.m4a, *.mp4)|*.m4a; *.mp4|Any Video "
    "Files|*.avi;*.mpeg;*.mpg;*.mpa;*.m1v;*.mv2;*.wma;*.wmv;*.asf;*.asx;*.mov; "
    "*.qt;*.3gp;*.3g2;*.mp3;*.mp2;*.ogg;*.aac;*.mp4;*.m4a;*.rm;*.rmvb;*.ram;*.ra;*.vob; "
    "*.dat;*.cda;*.dv; *.dif;*.wav; *.au; *.aiff;*.mjpg; *.mjpeg;*.ac3; *.gif; *.swf; *.flv; "
    "*.mkv|";

}  // namespace tavero::sources
