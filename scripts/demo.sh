#!/usr/bin/env bash
# The main job: installs what is missing, builds the plug-ins and installs them for DAWs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
bash scripts/install-plugins.sh
