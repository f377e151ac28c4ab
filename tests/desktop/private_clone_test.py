#!/usr/bin/python3
"""The Wayland cases from a clone that only its owner may enter (root's home is such a folder,
and so is any folder that mktemp makes): the bundle and these scripts are copied into a folder
of mode 0700, as a clone there would hold them, and each Wayland case runs from there.

    private_clone_test.py --bundle BUILD/Vesko.app --artifacts DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import wayland  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--deadline", type=float, default=170.0)
    args = parser.parse_args()
    if not os.access(os.path.join(args.bundle, "Contents", "Linux", "vesko"), os.X_OK):
        print(f"FAIL: there is no application in {args.bundle}", file=sys.stderr)
        return 1
    cases = subprocess.run([sys.executable, os.path.join(HERE, "wayland_test.py"), "--list"],
                           capture_output=True, text=True, check=True).stdout.split()
    clone = tempfile.mkdtemp(prefix="vesko-private-clone-")
    failed = []
    try:
        os.chmod(clone, 0o700)
        bundle = os.path.join(clone, "build", "Vesko.app")
        artifacts = os.path.join(clone, "build", "artifacts")
        script = wayland.copy_kit(args.bundle, os.path.join(clone, "tests", "desktop"), bundle)
        for case in cases:
            code = subprocess.call([sys.executable, script,
                                    "--bundle", bundle, "--artifacts", artifacts,
                                    "--deadline", str(args.deadline), case])
            print(f"{case}: {'passed' if code == 0 else f'FAILED (exit status {code})'}",
                  flush=True)
            if code != 0:
                failed.append(case)
    finally:
        wayland.copy_back(os.path.join(clone, "build", "artifacts"), args.artifacts)
        shutil.rmtree(clone, ignore_errors=True)
    if failed:
        print(f"FAIL: from a folder of mode 0700: {', '.join(failed)}; their artifacts are in "
              f"{args.artifacts}", file=sys.stderr)
        return 1
    print(f"{len(cases)} Wayland cases passed from a folder of mode 0700")
    return 0


if __name__ == "__main__":
    sys.exit(main())
