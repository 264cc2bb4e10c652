// The file-open dialog's filter for source files: five choices, each a description and a pattern
// list. The blanks after some semicolons belong to the text.
//
// The first choice, which the dialog opens on, lists every extension the program reads: all the
// patterns of the other media choices and the containers and audio formats no other choice names.
// The last choice shows every file. Dropped folders take the files whose extension is named by a
// "*.ext" pattern here; the bare "*" of the last choice names no extension.
#pragma once

namespace tavero::sources {

inline constexpr const char* SourceFileFilter =
    "All Supported Files|"
    "*.mov;*.qt;*.mp4;*.m4a;*.avi;*.mpeg;*.mpg;*.mpa;*.m1v;*.mv2;*.wma;*.wmv;*.asf;*.asx;"
    "*.3gp;*.3g2;*.mp3;*.mp2;*.ogg;*.aac;*.rm;*.rmvb;*.ram;*.ra;*.vob;*.dat;*.cda;*.dv;*.dif;"
    "*.wav;*.au;*.aiff;*.mjpg;*.mjpeg;*.ac3;*.gif;*.swf;*.flv;*.mkv;*.webm;*.m4v;*.ts;*.mts;"
    "*.m2ts;*.flac;*.opus;*.oga;*.ogv|QuickTime Files (*.mov, *.qt)|*.mov; "
    "*.qt|MPEG-4 Audio Files (*.m4a, *.mp4)|*.m4a; *.mp4|Any Video "
    "Files|*.avi;*.mpeg;*.mpg;*.mpa;*.m1v;*.mv2;*.wma;*.wmv;*.asf;*.asx;*.mov; "
    "*.qt;*.3gp;*.3g2;*.mp3;*.mp2;*.ogg;*.aac;*.mp4;*.m4a;*.rm;*.rmvb;*.ram;*.ra;*.vob; "
    "*.dat;*.cda;*.dv; *.dif;*.wav; *.au; *.aiff;*.mjpg; *.mjpeg;*.ac3; *.gif; *.swf; *.flv; "
    "*.mkv|All Files|*|";

}  // namespace tavero::sources
