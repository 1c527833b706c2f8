"""What the tag-saving checks ask of other programs: the decoded audio's MD5 (ffmpeg), the
format's own checker, and our qor-tag. The tags themselves are read back with mutagen by the
checks, each with its format's names."""
import os
import shutil
import subprocess

# The checker of each extension that Debian has one for; the rest are decoded by ffmpeg
# with errors treated as failures.
CHECKERS = {
    ".flac": ["flac", "-t", "-s"],
    ".ogg": ["ogginfo", "-q"],
    ".wv": ["wvunpack", "-q", "-v"],
}


def pcm_md5(path):
    """The MD5 of the decoded audio, which no tag change may alter."""
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a",
                          "-f", "md5", "-"], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def checker_errors(path):
    """Empty when the file passes its format's checker, else what the checker printed."""
    ext = os.path.splitext(path)[1].lower()
    command = CHECKERS.get(ext, ["ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", path,
                                 "-map", "0:a", "-f", "null", "-"])
    if ext in CHECKERS:
        command = command + [path]
    out = subprocess.run(command, capture_output=True, text=True)
    text = (out.stdout + out.stderr).strip()
    return "" if out.returncode == 0 and not (ext not in CHECKERS and text) else text


def qor_tag(tool, path, *options):
    """Runs qor-tag on path; returns (exit code, what it printed)."""
    out = subprocess.run([tool, *options, path], capture_output=True, text=True)
    return out.returncode, (out.stdout + out.stderr).strip()


def work_copy(fixture, folder):
    """A copy of fixture in folder, so that a check never changes the shared fixtures."""
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, os.path.basename(fixture))
    shutil.copyfile(fixture, target)
    return target
