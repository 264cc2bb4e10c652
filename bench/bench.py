#!/usr/bin/env python3
"""Tavero against the ffmpeg command on the same work: wall time, peak memory, output check.

Makes its sources at run time (a 10-second 1920x1080 25 fps H.264 + AAC clip and a set of short
clips), then for each profile asks tavero-cli for the output options record of the clip
(--print-options), turns that record into the equivalent ffmpeg command line, and runs the two
alternately (Tavero, FFmpeg, Tavero, FFmpeg, ...) under /usr/bin/time -v. It prints the median
wall time of each side, their ratio, the peak resident memory of each, and whether the two
outputs agree (codecs, frame size, frame rate, sample rate, channels, duration, read back with
ffprobe). Last it times adding the short clips to the list (tavero-cli --print-rows) against
running ffprobe once per clip.

The figures are printed, never asserted: the exit status is 0 unless a run failed or the outputs
of the two sides differ.

Standard library only. Usage: bench/bench.py --help
"""

import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Short name, the drop-down text and the options tavero-cli needs to offer it. The default panel
# of each is used unchanged.
MODERN = ["--modern-formats"]
PROFILES = [
    ("AVI", "AVI - Audio Video Interleave (*.avi)", []),
    ("MP4", "MP4 - MPEG4 Video (*.mp4)", []),
    ("MKV", "MKV - Matroska Video (*.mkv)", []),
    ("WMV", "WMV - Windows Media Video (*.wmv)", []),
    ("FLV", "FLV - Flash Video (*.flv)", []),
    ("MPEG-1", "MPEG-1 Movie (*.mpg)", []),
    ("DVD", "DVD - DVD Mpeg2 Format (*.mpg)", []),
    ("MP3", "MP3 - Mpeg Layer3 Audio (*.mp3)", []),
    ("iPhone", "iPhone (*.mp4)", []),
    ("MP4-HEVC", "MP4 - H.265/HEVC Video (*.mp4)", MODERN),
    ("MKV-HEVC", "MKV - H.265/HEVC Video (*.mkv)", MODERN),
    ("WebM-VP9", "WebM - VP9 Video (*.webm)", MODERN),
    ("WebM-AV1", "WebM - AV1 Video (*.webm)", MODERN),
    ("Opus", "Opus Audio (*.opus)", MODERN),
    ("FLAC", "FLAC - Free Lossless Audio (*.flac)", MODERN),
]

# What the engine always gives an encoder besides the record (its rules keyed by encoder), as
# ffmpeg options: the same choices on both sides.
ENGINE_ENCODER_SETTINGS = {
    "libvpx-vp9": ["-row-mt", "1", "-cpu-used", "4"],
    "libsvtav1": ["-preset", "8"],
    "libaom-av1": ["-cpu-used", "6", "-row-mt", "1"],
    "libx265": ["-x265-params", "log-level=error"],
}
# The encoders whose pictures the engine always makes 8-bit 4:2:0.
FOUR_TWO_ZERO_ENCODERS = {"libx264", "libx265", "libvpx-vp9", "libsvtav1", "libaom-av1"}

# Encoder names of an older FFmpeg generation, by the encoder the engine uses in their place.
LEGACY_ENCODERS = {
    "libfaac": "aac",
    "libvo_aacenc": "aac",
    "libaacplus": "aac",
    "libfdk_aac": "aac",
}

# The disc presets of ffmpeg's -target, by the record's target type.
DISC_TARGETS = {"ttVCD": "vcd", "ttSVCD": "svcd", "ttDVD": "dvd"}
DISC_MAX_VIDEO_BITRATE = {"vcd": 0, "svcd": 2516000, "dvd": 9000000}  # 0: fixed by the standard

NOT_SET = -(2**63)

# One file against the ffmpeg command: the median ratio, and the worst profile on a job of a
# second or more. One file cannot go much below the command, which already keeps both processors
# busy; the room is in the queue (below).
TARGET_MEDIAN_RATIO = 0.95
MIN_TARGET_JOB_SECONDS = 1.0
TARGET_MAX_RATIO = 1.05
TARGET_MEMORY = 1.20
TARGET_ADD_SPEEDUP = 20.0


class BenchError(Exception):
    pass


def run(cmd, **kwargs):
    return subprocess.run(cmd, stdin=subprocess.DEVNULL, check=False, **kwargs)


def run_checked(cmd, what):
    proc = run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        raise BenchError(f"{what} failed ({proc.returncode}): {' '.join(cmd)}\n{proc.stderr[-2000:]}")
    return proc.stdout


# ---------------------------------------------------------------------------------------------
# Sources


def make_sources(work, clips, clip_seconds, seconds=10, size="1920x1080"):
    """The long clip (`seconds` long, `size` pictures), and `clips` short clips cut from one
    generated stream (each its own file, with its own pictures and sound)."""
    main = os.path.join(work, f"source-{size}-{seconds}s.mp4")
    run_checked(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25:duration={seconds}",
         "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={seconds}",
         "-filter_complex", "[1:a]pan=stereo|c0=c0|c1=0.5*c0[a]",
         "-map", "0:v", "-map", "[a]",
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-b:a", "128k", main],
        "Making the 1080p source")
    clip_dir = os.path.join(work, "clips")
    os.makedirs(clip_dir, exist_ok=True)
    total = clips * clip_seconds
    run_checked(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", f"testsrc2=size=320x240:rate=25:duration={total}",
         "-f", "lavfi", "-i", f"sine=frequency=880:sample_rate=44100:duration={total}",
         "-c:v", "libx264", "-preset", "ultrafast", "-g", str(25 * clip_seconds),
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-ac", "2",
         "-f", "segment", "-segment_time", str(clip_seconds), "-reset_timestamps", "1",
         os.path.join(clip_dir, "clip%04d.mp4")],
        "Making the short clips")
    names = sorted(os.path.join(clip_dir, n) for n in os.listdir(clip_dir))
    if len(names) != clips:
        raise BenchError(f"Expected {clips} short clips, made {len(names)}")
    return main, names


# ---------------------------------------------------------------------------------------------
# The ffmpeg command equivalent to an output options record


def ffmpeg_encoders():
    text = run_checked(["ffmpeg", "-hide_banner", "-encoders"], "Listing ffmpeg's encoders")
    names = set()
    for line in text.splitlines():
        m = re.match(r"^\s[VAS][\w.]{5}\s+(\S+)", line)
        if m:
            names.add(m.group(1))
    return names


def encoder_name(name, encoders):
    name = name.strip()
    if name in encoders:
        return name
    if name in LEGACY_ENCODERS:
        return LEGACY_ENCODERS[name]
    raise BenchError(f"No ffmpeg encoder for \"{name}\"")


def ffmpeg_command(opts, source, output, encoders):
    """ffmpeg's options for what the engine makes of the record: the same encoders, bitrates,
    frame size and rate, sample rate, channels, volume, disc preset and extra options."""
    for field in ("VideoFilters",):
        if opts.get(field):
            raise BenchError(f"The record sets {field}, which the benchmark does not translate")
    for field in ("TimeStart", "TimeLength"):
        if opts.get(field, NOT_SET) != NOT_SET:
            raise BenchError(f"The record sets {field}, which the benchmark does not translate")

    args = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
            "-i", source]
    disc = DISC_TARGETS.get(opts["TargetType"])
    if disc:
        norm = {"ntPAL": "pal-", "ntNTSC": "ntsc-"}.get(opts["NormType"], "")
        args += ["-target", norm + disc]
        # Within the preset the record may still choose the video bitrate, the audio bitrate,
        # the channels, and AC-3 or MP2 sound on a DVD; frame size, rate and codecs are the
        # disc's.
        top = DISC_MAX_VIDEO_BITRATE[disc]
        if 0 < opts["VideoBitrate"] <= top:
            args += ["-b:v", str(opts["VideoBitrate"])]
        if disc == "dvd" and opts["AudioCodec"].strip() in ("ac3", "mp2"):
            args += ["-c:a", opts["AudioCodec"].strip()]
        if disc != "vcd":
            if opts["AudioBitrate"] > 0:
                args += ["-b:a", str(opts["AudioBitrate"])]
            if opts["AudioChannels"] > 0:
                args += ["-ac", str(opts["AudioChannels"])]
    else:
        if opts["FileFormat"].strip():
            args += ["-f", opts["FileFormat"].strip()]
        if opts["DisableVideo"]:
            args += ["-vn"]
        else:
            if opts["VideoCodec"].strip():
                video_encoder = encoder_name(opts["VideoCodec"], encoders)
                args += ["-c:v", video_encoder]
                args += ENGINE_ENCODER_SETTINGS.get(video_encoder, [])
                if video_encoder in FOUR_TWO_ZERO_ENCODERS:
                    args += ["-pix_fmt", "yuv420p"]
            if opts["VideoBitrate"] > 0:
                args += ["-b:v", str(opts["VideoBitrate"])]
            if opts["FrameSize"].strip():
                args += ["-s", opts["FrameSize"].strip()]
            # "auto" is the source's rate, which ffmpeg keeps without -r.
            if opts["FrameRate"].strip() and opts["FrameRate"].strip() != "auto":
                args += ["-r", opts["FrameRate"].strip()]
            # The engine keeps the rate of a source of constant rate, as the benchmark's are,
            # constant in every container (repeating and dropping pictures); ffmpeg would pass
            # the source's timing through in the containers that allow a variable rate
            # (Matroska, FLV), encoding other pictures.
            args += ["-fps_mode", "cfr"]
            if opts["FrameAspectRatio"].strip():
                args += ["-aspect", opts["FrameAspectRatio"].strip()]
            if opts["VideoTag"].strip():
                args += ["-tag:v", opts["VideoTag"].strip()]
        if opts["DisableAudio"]:
            args += ["-an"]
        else:
            if opts["AudioCodec"].strip():
                args += ["-c:a", encoder_name(opts["AudioCodec"], encoders)]
            if opts["AudioBitrate"] > 0:
                args += ["-b:a", str(opts["AudioBitrate"])]
            if opts["AudioSampleRate"] > 0:
                args += ["-ar", str(opts["AudioSampleRate"])]
            if opts["AudioChannels"] > 0:
                args += ["-ac", str(opts["AudioChannels"])]
    volume = opts["AudioVolume"]
    if volume >= 0 and volume not in (255, 256) and not opts["DisableAudio"]:
        args += ["-af", f"volume={volume / 256.0:.6f}"]
    for line in opts["ExtOptions"].splitlines():
        line = line.strip()
        if not line:
            continue
        name, _, value = line.partition("=")
        name = name.strip().lower()
        flag = {"astrict": "-strict:a", "vstrict": "-strict:v"}.get(name, "-" + name)
        args += [flag, value.strip()]
    args.append(output)
    return args


# ---------------------------------------------------------------------------------------------
# Measuring


def timed(cmd, time_file):
    """Runs cmd under /usr/bin/time -v; returns (wall seconds, peak RSS in KiB, CPU seconds,
    stdout)."""
    started = time.perf_counter()
    proc = run(["/usr/bin/time", "-v", "-o", time_file] + cmd,
               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - started
    if proc.returncode != 0:
        raise BenchError(f"Failed ({proc.returncode}): {' '.join(cmd)}\n{proc.stderr[-2000:]}")
    with open(time_file) as f:
        report = f.read()
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report)
    cpu = re.findall(r"(?:User|System) time \(seconds\): ([\d.]+)", report)
    if not m or len(cpu) != 2:
        raise BenchError("/usr/bin/time gave no peak memory or CPU time")
    return wall, int(m.group(1)), sum(float(c) for c in cpu), proc.stdout


def probe(path):
    text = run_checked(
        ["ffprobe", "-v", "error", "-count_packets", "-show_entries",
         "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,"
         "nb_read_packets"
         ":format=duration,bit_rate", "-of", "json", path],
        f"ffprobe {path}")
    return json.loads(text)


def rate_value(text):
    num, _, den = (text or "0/1").partition("/")
    den = float(den or 1)
    return float(num) / den if den else 0.0


def describe(info):
    parts = []
    for s in info.get("streams", []):
        if s.get("codec_type") == "video":
            parts.append(f"{s['codec_name']} {s.get('width')}x{s.get('height')} "
                         f"{rate_value(s.get('r_frame_rate')):.3f}fps "
                         f"{s.get('nb_read_packets')} frames")
        elif s.get("codec_type") == "audio":
            parts.append(f"{s['codec_name']} {s.get('sample_rate')}Hz {s.get('channels')}ch")
    parts.append(f"{float(info['format'].get('duration', 0)):.2f}s")
    return ", ".join(parts)


def compare(a, b):
    """Differences between two ffprobe results in what the comparison relies on."""
    problems = []
    sa = [s for s in a.get("streams", []) if s.get("codec_type") in ("video", "audio")]
    sb = [s for s in b.get("streams", []) if s.get("codec_type") in ("video", "audio")]
    if [s["codec_type"] for s in sa] != [s["codec_type"] for s in sb]:
        problems.append("streams " + str([s["codec_type"] for s in sa]) + " vs " +
                        str([s["codec_type"] for s in sb]))
        return problems
    for x, y in zip(sa, sb):
        kind = x["codec_type"]
        keys = ["codec_name"] + (["width", "height"] if kind == "video"
                                 else ["sample_rate", "channels"])
        for key in keys:
            if x.get(key) != y.get(key):
                problems.append(f"{kind} {key} {x.get(key)} vs {y.get(key)}")
        if kind == "video":
            ra, rb = rate_value(x.get("r_frame_rate")), rate_value(y.get("r_frame_rate"))
            if abs(ra - rb) > 0.01:
                problems.append(f"frame rate {ra:.3f} vs {rb:.3f}")
            # ffmpeg may repeat the last picture a time or two more at the end.
            fa, fb = int(x.get("nb_read_packets", 0)), int(y.get("nb_read_packets", 0))
            if abs(fa - fb) > max(1, 0.02 * max(fa, fb)):
                problems.append(f"frames {fa} vs {fb}")
    da = float(a["format"].get("duration", 0))
    db = float(b["format"].get("duration", 0))
    if abs(da - db) > max(0.1, 0.02 * max(da, db)):
        problems.append(f"duration {da:.3f} vs {db:.3f}")
    return problems


def load_average():
    try:
        return " ".join(f"{x:.2f}" for x in os.getloadavg())
    except OSError:
        return "?"


def machine():
    cpu = platform.processor() or "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = "?"
    try:
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
            mem = f"{kib / 1048576:.1f} GiB"
    except (OSError, ValueError, IndexError):
        pass
    ffv = run_checked(["ffmpeg", "-version"], "ffmpeg -version").splitlines()[0]
    return f"{cpu}, {os.cpu_count()} cores, {mem} RAM, {platform.platform()}; {ffv}"


def tavero_commit():
    proc = run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return proc.stdout.strip() if proc.returncode == 0 else "?"


# ---------------------------------------------------------------------------------------------


def bench_profiles(args, cli, source, work, encoders):
    rows = []
    plans = []
    for short, text, extra in PROFILES:
        if args.profiles and short.lower() not in args.profiles:
            continue
        out_t = os.path.join(work, "out-tavero", short)
        out_f = os.path.join(work, "out-ffmpeg", short)
        # Outputs of an earlier run in a kept work folder would make Tavero choose another name.
        shutil.rmtree(out_t, ignore_errors=True)
        shutil.rmtree(out_f, ignore_errors=True)
        os.makedirs(out_t, exist_ok=True)
        os.makedirs(out_f, exist_ok=True)
        record = json.loads(run_checked(
            [cli, *extra, "-f", text, "-o", out_t, "--print-options", source],
            f"{short}: --print-options"))
        if len(record) != 1 or "options" not in record[0]:
            raise BenchError(f"{short}: no options record: {record}")
        target = record[0]["output"]
        ext = os.path.splitext(target)[1]
        ff_out = os.path.join(out_f, os.path.basename(target))
        ff_cmd = ffmpeg_command(record[0]["options"], source, ff_out, encoders)
        tv_cmd = [cli, *extra, "-f", text, "-o", out_t, "--quiet", "--overwrite", source]
        plans.append(dict(short=short, tv_cmd=tv_cmd, ff_cmd=ff_cmd, tv_out=target,
                          ff_out=ff_out, ext=ext, tv=[], ff=[]))
        if args.verbose:
            print(f"  {short}: {' '.join(ff_cmd)}", flush=True)

    time_file = os.path.join(work, "time.txt")
    # Each profile's repetitions run together, after one untimed pair. On the virtual machine
    # this was written on, a conversion that needs much more memory than the program run before
    # it is often far slower, either program, its time going to the kernel clearing fresh pages;
    # with the profiles in turn, the same side of a large profile came first every time (1080p
    # H.264 in Matroska then took 1.6 times as long, and the same run right after took no longer
    # than the ffmpeg command).
    for p in plans:
        print(f"  {p['short']}: {args.reps} repetitions after one untimed "
              f"(load average {load_average()})", flush=True)
        for rep in range(args.reps + 1):
            for side, cmd, out in (("tv", p["tv_cmd"], p["tv_out"]),
                                   ("ff", p["ff_cmd"], p["ff_out"])):
                if os.path.exists(out):
                    os.remove(out)
                wall, rss, cpu, stdout = timed(cmd, time_file)
                if side == "tv":
                    status = stdout.split("\t", 1)[0]
                    if status != "Done":
                        raise BenchError(f"{p['short']}: tavero-cli reported {stdout.strip()!r}")
                if rep > 0:
                    p[side].append((wall, rss, cpu))

    for p in plans:
        a, b = probe(p["tv_out"]), probe(p["ff_out"])
        problems = compare(a, b)
        tv_wall = statistics.median(w for w, _, _ in p["tv"])
        ff_wall = statistics.median(w for w, _, _ in p["ff"])
        rows.append(dict(
            short=p["short"], tv_wall=tv_wall, ff_wall=ff_wall, ratio=tv_wall / ff_wall,
            tv_rss=max(r for _, r, _ in p["tv"]), ff_rss=max(r for _, r, _ in p["ff"]),
            tv_cpu=statistics.median(c for _, _, c in p["tv"]),
            ff_cpu=statistics.median(c for _, _, c in p["ff"]),
            tv_desc=describe(a), ff_desc=describe(b), problems=problems,
            tv_size=os.path.getsize(p["tv_out"]), ff_size=os.path.getsize(p["ff_out"]),
            pair=statistics.median(t[0] / f[0] for t, f in zip(p["tv"], p["ff"])),
            tv_all=[w for w, _, _ in p["tv"]], ff_all=[w for w, _, _ in p["ff"]]))
    return rows


# ---------------------------------------------------------------------------------------------
# The queue: many sources through one profile, rows side by side

# Short name, the drop-down text and panel options. MP4 (H.264) and MKV also go to HandBrake.
QUEUE_PROFILES = [
    ("AVI", "AVI - Audio Video Interleave (*.avi)", []),
    ("WMV", "WMV - Windows Media Video (*.wmv)", []),
    ("DVD", "DVD - DVD Mpeg2 Format (*.mpg)", []),
    ("MP3", "MP3 - Mpeg Layer3 Audio (*.mp3)", []),
    ("MP4-H264", "MP4 - MPEG4 Video (*.mp4)", ["--video-codec", "h264"]),
    ("MKV", "MKV - Matroska Video (*.mkv)", []),
]
HANDBRAKE_PROFILES = {"MP4-H264", "MKV"}
TARGET_QUEUE_RATIO = 0.75
# Peak resident memory of --jobs 2 against --jobs 1.
TARGET_QUEUE_MEMORY_TIMES = 2.0


def make_queue_sources(work, files, seconds, size):
    folder = os.path.join(work, "queue-sources")
    os.makedirs(folder, exist_ok=True)
    names = []
    for i in range(files):
        name = os.path.join(folder, f"queue{i:02d}.mp4")
        run_checked(
            ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
             "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=25:duration={seconds}",
             "-f", "lavfi", "-i",
             f"sine=frequency={440 + 20 * i}:sample_rate=48000:duration={seconds}",
             "-filter_complex", "[1:a]pan=stereo|c0=c0|c1=0.5*c0[a]", "-map", "0:v", "-map", "[a]",
             "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-b:a", "128k", name],
            "Making a queue source")
        names.append(name)
    return names


def handbrake_command(opts, source, output):
    """HandBrakeCLI with the record's choices: x264 at its preset and bitrate, size, rate, AAC at
    the same bitrate, sampling rate and channels."""
    preset = "medium"
    for line in (opts.get("ExtOptions") or "").splitlines():
        name, _, value = line.strip().partition("=")
        if name == "preset" and value:
            preset = value
    cmd = ["HandBrakeCLI", "-i", source, "-o", output, "-e", "x264", "--encoder-preset", preset]
    if opts.get("VideoBitrate", -1) > 0:
        cmd += ["-b", str(opts["VideoBitrate"] // 1000)]
    if opts.get("FrameSize"):
        w, h = opts["FrameSize"].split("x")
        cmd += ["-w", w, "-l", h, "--crop", "0:0:0:0"]
    if opts.get("FrameRate") and opts["FrameRate"] != "auto":
        cmd += ["-r", opts["FrameRate"], "--cfr"]
    cmd += ["-E", "av_aac"]
    if opts.get("AudioBitrate", -1) > 0:
        cmd += ["-B", str(opts["AudioBitrate"] // 1000)]
    if opts.get("AudioSampleRate", -1) > 0:
        cmd += ["-R", str(opts["AudioSampleRate"] / 1000).rstrip("0").rstrip(".")]
    cmd += ["--mixdown", "mono" if opts.get("AudioChannels") == 1 else "stereo"]
    return cmd


def shell_line(cmd):
    return " ".join("'" + c.replace("'", "'\\''") + "'" for c in cmd)


def bench_queue(args, cli, sources, work, encoders):
    """Per profile: tavero-cli --jobs 2 against the ffmpeg commands one after another and two at
    a time (xargs -P 2), tavero-cli --jobs 1, tavero-cli --jobs 2 on one processor (taskset -c 0)
    and, for H.264, HandBrakeCLI one file after another; alternating, medians."""
    handbrake = shutil.which("HandBrakeCLI") if not args.no_handbrake else None
    taskset = shutil.which("taskset")
    time_file = os.path.join(work, "time.txt")
    rows = []
    for short, text, panel in QUEUE_PROFILES:
        if args.queue_profiles and short.lower() not in args.queue_profiles:
            continue
        out = {k: os.path.join(work, "queue-out", short, k)
               for k in ("tv2", "tv1", "tv2one", "ff", "xargs", "hb")}
        for folder in out.values():
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder, exist_ok=True)
        records = json.loads(run_checked(
            [cli, "-f", text, *panel, "-o", out["tv2"], "--print-options"] + sources,
            f"{short}: --print-options"))
        ff_lines = {"ff": [], "xargs": []}
        hb_lines = []
        for record in records:
            name = os.path.basename(record["output"])
            for k in ff_lines:
                ff_lines[k].append(shell_line(ffmpeg_command(
                    record["options"], record["source"], os.path.join(out[k], name), encoders)))
            hb_lines.append(shell_line(handbrake_command(
                record["options"], record["source"],
                os.path.join(out["hb"], os.path.splitext(name)[0] + os.path.splitext(name)[1]))))
        scripts = {}
        for k, lines in (("ff", ff_lines["ff"]), ("xargs", ff_lines["xargs"]), ("hb", hb_lines)):
            scripts[k] = os.path.join(work, f"queue-{short}-{k}.txt")
            with open(scripts[k], "w") as f:
                f.write("\n".join(lines) + "\n")

        def tavero(jobs, folder, one_processor=False):
            cmd = [cli, "-f", text, *panel, "-o", folder, "--quiet", "--overwrite",
                   "--jobs", str(jobs)] + sources
            return (["taskset", "-c", "0"] + cmd) if one_processor else cmd

        sides = [
            ("tv2", tavero(2, out["tv2"])),
            ("ff", ["sh", scripts["ff"]]),
            ("xargs", ["sh", "-c", f"xargs -P 2 -d '\\n' -n 1 sh -c < '{scripts['xargs']}'"]),
            ("tv1", tavero(1, out["tv1"])),
        ]
        if taskset:
            sides.append(("tv2one", tavero(2, out["tv2one"], True)))
        if handbrake and short in HANDBRAKE_PROFILES:
            sides.append(("hb", ["sh", scripts["hb"]]))
        times = {k: [] for k, _ in sides}
        rss = {k: 0 for k, _ in sides}
        for rep in range(args.queue_reps):
            print(f"  {short}: repetition {rep + 1}/{args.queue_reps} "
                  f"(load average {load_average()})",
                  flush=True)
            for k, cmd in sides:
                shutil.rmtree(out[k], ignore_errors=True)
                os.makedirs(out[k], exist_ok=True)
                wall, peak, _, stdout = timed(cmd, time_file)
                if k.startswith("tv"):
                    bad = [l for l in stdout.splitlines() if not l.startswith("Done\t")]
                    if bad or len(stdout.splitlines()) != len(sources):
                        raise BenchError(f"{short}: tavero-cli --jobs reported {bad[:2]!r}")
                times[k].append(wall)
                rss[k] = max(rss[k], peak)
        name = os.path.basename(records[0]["output"])
        problems = compare(probe(os.path.join(out["tv2"], name)), probe(os.path.join(out["ff"], name)))
        med = {k: statistics.median(v) for k, v in times.items()}
        rows.append(dict(short=short, med=med, rss=rss, problems=problems))
    return rows


def print_queue(rows, files):
    print()
    print(f"Queue of {files} files, median wall seconds:")
    print(f"{'Profile':<9} {'jobs 2':>7} {'jobs 1':>7} {'ff seq':>7} {'xargs2':>7} "
          f"{'/ff seq':>8} {'/xargs2':>8} {'1 cpu':>7} {'scale':>6} {'HB seq':>7} "
          f"{'MiB j2':>7} {'MiB j1':>7}  Output check")
    for r in rows:
        m = r["med"]
        one = m.get("tv2one")
        scale = f"{one / m['tv2']:.2f}" if one else "-"
        hb = m.get("hb")
        check = "same" if not r["problems"] else "DIFFERENT: " + "; ".join(r["problems"])
        print(f"{r['short']:<9} {m['tv2']:>7.2f} {m['tv1']:>7.2f} {m['ff']:>7.2f} "
              f"{m['xargs']:>7.2f} {m['tv2'] / m['ff']:>8.2f} {m['tv2'] / m['xargs']:>8.2f} "
              f"{(f'{one:.2f}' if one else '-'):>7} {scale:>6} "
              f"{(f'{hb:.2f}' if hb else '-'):>7} "
              f"{r['rss']['tv2'] / 1024:>7.1f} {r['rss']['tv1'] / 1024:>7.1f}  {check}")
    print("(jobs 2 / jobs 1: tavero-cli --jobs; ff seq: the ffmpeg commands one after another; "
          "xargs2: two at a time;\n 1 cpu: --jobs 2 under taskset -c 0; scale: 1 cpu / both "
          "processors; HB seq: HandBrakeCLI one after another.)")
    # Rows side by side must keep memory bounded: the peak of --jobs 2 is at most twice that of
    # one conversion (--jobs 1, which also holds the program's own share once).
    print("Peak resident memory, --jobs 2 against one conversion (--jobs 1):")
    over = []
    for r in rows:
        times_one = r["rss"]["tv2"] / r["rss"]["tv1"] if r["rss"]["tv1"] else float("inf")
        print(f"  {r['short']:<9} {r['rss']['tv2'] / 1024:.1f} MiB = {times_one:.2f} x "
              f"{r['rss']['tv1'] / 1024:.1f} MiB")
        if times_one > TARGET_QUEUE_MEMORY_TIMES:
            over.append(r["short"])
    if rows:
        worst = max(r["rss"]["tv2"] / r["rss"]["tv1"] if r["rss"]["tv1"] else float("inf")
                    for r in rows)
        print(f"At most {worst:.2f} times one conversion (target <= "
              f"{TARGET_QUEUE_MEMORY_TIMES:.0f}): "
              f"{'met' if not over else 'NOT met for ' + ', '.join(over)}")
    ratios = [r["med"]["tv2"] / r["med"]["ff"] for r in rows if r["short"] != "MKV"]
    if ratios:
        median_ratio = statistics.median(ratios)
        slower = [r["short"] for r in rows if r["med"]["tv2"] > r["med"]["xargs"]]
        print(f"Median --jobs 2 / ffmpeg one after another {median_ratio:.2f} (target <= "
              f"{TARGET_QUEUE_RATIO}): {'met' if median_ratio <= TARGET_QUEUE_RATIO else 'NOT met'}"
              f"; slower than xargs -P 2: {', '.join(slower) if slower else 'none'}")
    return any(r["problems"] for r in rows)


def bench_add(args, cli, clips, work):
    probe_cmd = ["ffprobe", "-v", "error", "-show_entries",
                 "stream=codec_type,width,height,r_frame_rate:format=duration", "-of", "json"]
    tv_times, ff_times, tv_rss = [], [], 0
    time_file = os.path.join(work, "time.txt")
    rows_text = ""
    for rep in range(args.reps):
        wall, rss, _, rows_text = timed([cli, "--print-rows"] + clips, time_file)
        tv_times.append(wall)
        tv_rss = max(tv_rss, rss)
        started = time.perf_counter()
        for clip in clips:
            proc = run(probe_cmd + [clip], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if proc.returncode != 0:
                raise BenchError(f"ffprobe failed on {clip}")
        ff_times.append(time.perf_counter() - started)
    rows = [line.split("\t") for line in rows_text.splitlines() if line]
    errors = [r for r in rows if len(r) > 5 and r[5] == "Error"]
    check = (f"{len(rows)} rows, {len(errors)} with Error"
             + (f", first: {rows[0][1:4]}" if rows else ""))
    ok = len(rows) == len(clips) and not errors
    return statistics.median(tv_times), statistics.median(ff_times), tv_rss, check, ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "bin", "tavero-cli"),
                        help="the tavero-cli to measure (default: build/bin/tavero-cli)")
    parser.add_argument("--reps", type=int, default=3, help="repetitions of each pair (default 3)")
    parser.add_argument("--profiles", default="",
                        help="comma-separated short names to run (default: all): "
                        + ",".join(s for s, _, _ in PROFILES))
    parser.add_argument("--seconds", type=int, default=10,
                        help="length of the single-file source (default 10; less only to try the "
                        "bench out, as the target concerns jobs of a second or more)")
    parser.add_argument("--size", default="1920x1080",
                        help="frame size of the single-file source (default 1920x1080)")
    parser.add_argument("--clips", type=int, default=200, help="short clips to add (default 200)")
    parser.add_argument("--no-add", action="store_true", help="skip the adding benchmark")
    parser.add_argument("--no-convert", action="store_true", help="skip the conversions")
    parser.add_argument("--work", help="folder for sources and outputs (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("-v", "--verbose", action="store_true", help="print the ffmpeg commands")
    parser.add_argument("--queue", action="store_true",
                        help="run only the queue case (rows side by side); --all runs every case")
    parser.add_argument("--all", action="store_true", help="the single files, adding and the queue")
    parser.add_argument("--queue-files", type=int, default=12, help="queue sources (default 12)")
    parser.add_argument("--queue-seconds", type=int, default=10,
                        help="length of each queue source (default 10)")
    parser.add_argument("--queue-reps", type=int, default=0,
                        help="repetitions of each queue case (default: as --reps)")
    parser.add_argument("--queue-size", default="1280x720", help="queue frame size (default 1280x720)")
    parser.add_argument("--queue-profiles", default="",
                        help="comma-separated queue profiles (default: all): "
                        + ",".join(s for s, _, _ in QUEUE_PROFILES))
    parser.add_argument("--no-handbrake", action="store_true", help="leave HandBrakeCLI out")
    args = parser.parse_args()
    args.profiles = [p.strip().lower() for p in args.profiles.split(",") if p.strip()]
    args.queue_profiles = [p.strip().lower() for p in args.queue_profiles.split(",") if p.strip()]
    args.queue_reps = args.queue_reps or args.reps
    if args.queue and not args.all:
        args.no_convert = args.no_add = True
    run_queue = args.queue or args.all

    cli = os.path.abspath(args.cli)
    for tool in (cli, "/usr/bin/time", shutil.which("ffmpeg"), shutil.which("ffprobe")):
        if not tool or not os.access(tool, os.X_OK):
            print(f"Missing: {tool or 'ffmpeg/ffprobe'} (scripts/install-deps.sh installs "
                  "ffmpeg and time; build tavero-cli first)", file=sys.stderr)
            return 2

    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="tavero-bench-")
    os.makedirs(work, exist_ok=True)
    failed = False
    try:
        print(f"Machine: {machine()}")
        print(f"Tavero:  {cli} (commit {tavero_commit()})")
        print(f"Load average at start: {load_average()}")
        print("Making the sources ...", flush=True)
        encoders = ffmpeg_encoders()
        source, clips = None, []
        if not (args.no_convert and args.no_add):
            source, clips = make_sources(work, args.clips, 1, args.seconds, args.size)

        if not args.no_convert:
            print(f"Converting {os.path.basename(source)} ({args.seconds} s, {args.size}, 25 fps, "
                  "H.264 + AAC), "
                  f"Tavero and FFmpeg alternately, {args.reps} repetitions ...", flush=True)
            rows = bench_profiles(args, cli, source, work, encoders)
            print()
            cores = os.cpu_count() or 1
            print(f"{'Profile':<8} {'Tavero s':>9} {'FFmpeg s':>9} {'Ratio':>6} {'Pair':>6} "
                  f"{'CPU':>6} {'FF busy':>7} {'Floor':>6} "
                  f"{'Tavero MiB':>11} {'FFmpeg MiB':>11} {'Mem':>6}  Output check")
            for r in rows:
                mem = r["tv_rss"] / r["ff_rss"]
                r["floor"] = r["tv_cpu"] / cores / r["ff_wall"]
                busy = r["ff_cpu"] / cores / r["ff_wall"]
                check = "same" if not r["problems"] else "DIFFERENT: " + "; ".join(r["problems"])
                print(f"{r['short']:<8} {r['tv_wall']:>9.2f} {r['ff_wall']:>9.2f} "
                      f"{r['ratio']:>6.2f} {r['pair']:>6.2f} {r['tv_cpu'] / r['ff_cpu']:>6.2f} "
                      f"{busy:>7.0%} {r['floor']:>6.2f} "
                      f"{r['tv_rss'] / 1024:>11.1f} {r['ff_rss'] / 1024:>11.1f} "
                      f"{mem:>6.2f}  {check}")
            print("(Ratio: median wall time, Tavero / FFmpeg. Pair: median of the ratios of each "
                  "Tavero run and the FFmpeg run after it.\n CPU: median user + system time, "
                  "Tavero / FFmpeg. FF busy: how much of the processors FFmpeg kept busy.\n "
                  "Floor: the ratio Tavero would reach were every processor busy with its work "
                  "from start to end\n (its CPU time / processors / FFmpeg's wall time); a "
                  "thread that cannot be split, as a single-threaded\n encoder, keeps it higher "
                  "still. Mem: peak resident memory, Tavero / FFmpeg.)")
            print()
            print("Outputs (Tavero | FFmpeg), file sizes, median CPU time (user + system) and "
                  "every wall time:")
            for r in rows:
                print(f"  {r['short']:<8} {r['tv_desc']} | {r['ff_desc']}")
                print(f"  {'':<8} {r['tv_size'] / 1e6:.2f} MB | {r['ff_size'] / 1e6:.2f} MB;  "
                      f"CPU {r['tv_cpu']:.2f} s | {r['ff_cpu']:.2f} s;  "
                      f"Tavero {' '.join(f'{w:.2f}' for w in r['tv_all'])}  "
                      f"FFmpeg {' '.join(f'{w:.2f}' for w in r['ff_all'])}")
                failed |= bool(r["problems"])
            if rows:
                # The speed targets concern jobs of a second or more (FFmpeg's median wall
                # time); on shorter ones the start of a program weighs as much as the work.
                timed = [r for r in rows if r["ff_wall"] >= MIN_TARGET_JOB_SECONDS]
                short = [r["short"] for r in rows if r not in timed]
                over_mem = [r["short"] for r in rows if r["tv_rss"] > TARGET_MEMORY * r["ff_rss"]]
                print()
                if short:
                    print(f"Jobs under {MIN_TARGET_JOB_SECONDS:.0f} s, left out of the speed "
                          f"targets: {', '.join(short)}")
                if timed:
                    median_ratio = statistics.median(r["ratio"] for r in timed)
                    worst = max(timed, key=lambda r: r["ratio"])
                    print(f"Median ratio {median_ratio:.2f} (target <= {TARGET_MEDIAN_RATIO}): "
                          f"{'met' if median_ratio <= TARGET_MEDIAN_RATIO else 'NOT met'}; "
                          f"median floor {statistics.median(r['floor'] for r in timed):.2f}")
                    print(f"Highest ratio {worst['ratio']:.2f} ({worst['short']}) (target <= "
                          f"{TARGET_MAX_RATIO}): "
                          f"{'met' if worst['ratio'] <= TARGET_MAX_RATIO else 'NOT met'}")
                print(f"Peak memory within FFmpeg's + 20%: "
                      f"{'met' if not over_mem else 'NOT met for ' + ', '.join(over_mem)}")

        if run_queue:
            print()
            print(f"Making {args.queue_files} queue sources ({args.queue_seconds} s, "
                  f"{args.queue_size}, H.264 + AAC) ...", flush=True)
            queue_sources = make_queue_sources(work, args.queue_files, args.queue_seconds,
                                               args.queue_size)
            if not shutil.which("HandBrakeCLI") and not args.no_handbrake:
                print("  (HandBrakeCLI is not installed: bench/setup.sh installs it)")
            queue_rows = bench_queue(args, cli, queue_sources, work, encoders)
            failed |= print_queue(queue_rows, len(queue_sources))

        if not args.no_add:
            print()
            print(f"Adding {len(clips)} clips: tavero-cli --print-rows against one ffprobe per "
                  f"clip, {args.reps} repetitions ...", flush=True)
            tv, ff, rss, check, ok = bench_add(args, cli, clips, work)
            speedup = ff / tv
            print(f"Tavero {tv:.2f} s (peak {rss / 1024:.1f} MiB), ffprobe loop {ff:.2f} s: "
                  f"{speedup:.1f}x faster (target >= {TARGET_ADD_SPEEDUP:.0f}x: "
                  f"{'met' if speedup >= TARGET_ADD_SPEEDUP else 'NOT met'}); rows: {check}")
            failed |= not ok
        print()
        print(f"Load average at end: {load_average()}")
    except BenchError as e:
        print(f"Benchmark failed: {e}", file=sys.stderr)
        failed = True
    finally:
        if args.keep or args.work:
            print(f"Work folder: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
