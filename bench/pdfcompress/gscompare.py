"""Shared by the PDF-compression benchmarks: gs's command line for a level, and timing a run."""
import os
import shutil
import subprocess
import time


def gs_arguments(output, preset, resolution, downsample):
    flag = "true" if downsample else "false"
    presets = {1: "/screen", 2: "/ebook", 3: "/printer", 4: "/prepress"}
    return ["-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.7",
            "-dPDFSETTINGS=" + presets.get(preset, "/default"), "-dCompressMode=3",
            "-dColorImageResolution=%d" % resolution, "-dNOPAUSE", "-dPreserveAnnots=false",
            "-dCompressPages=true", "-dCompressFonts=true", "-dDownsampleColorImages=" + flag,
            "-dDownsampleGrayImages=" + flag, "-dDownsampleMonoImages=" + flag,
            "-sOutputFile=" + output]


def timed(cmd, output):
    """(wall seconds, CPU seconds) of one run of `cmd`."""
    if os.path.isdir(output):
        shutil.rmtree(output)
    elif os.path.exists(output):
        os.remove(output)
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, cmd)
    return wall, usage.ru_utime + usage.ru_stime
