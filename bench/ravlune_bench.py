"""What the benchmark scripts under bench/ share: building rvcon and the local Icecast station."""

import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def build_rvcon(folder, extra=()):
    """An optimised rvcon in `folder` (the packages installed first); returns its path."""
    subprocess.run([os.path.join(ROOT, "scripts", "install-deps")], check=True)
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DRAVLUNE_TESTS=OFF", "-DRAVLUNE_BENCH=OFF", *extra], check=True, stdout=subprocess.DEVNULL)
    jobs = ["-j", os.environ["RAVLUNE_JOBS"]] if os.environ.get("RAVLUNE_JOBS") else []
    subprocess.run(["cmake", "--build", folder, "--target", "rvcon", *jobs], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "bin", "rvcon")


class Station:
    """The local Icecast station of scripts/local-station.sh, until stop()."""

    def __init__(self, folder):
        script = ('source "$1"; station_start "$2" 10 || exit 1; echo "$STATION_URL"; '
                  'trap \'station_stop; kill $nap 2>/dev/null; exit 0\' TERM; while :; do sleep 3600 & nap=$!; wait $nap; done')
        self.process = subprocess.Popen(["bash", "-c", script, "_", os.path.join(ROOT, "scripts", "local-station.sh"),
                                         folder], stdout=subprocess.PIPE, text=True)
        self.url = self.process.stdout.readline().strip()
        if not self.url:
            sys.exit("the local station did not start; logs in " + folder)
        self.port = int(re.search(r":(\d+)/", self.url).group(1))

    def stop(self):
        self.process.terminate()
        self.process.wait()
