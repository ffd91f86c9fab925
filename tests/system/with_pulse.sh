#!/usr/bin/env bash
# Runs a command with a private PulseAudio server of its own (PULSE_SERVER points to it).
source "$(dirname "$0")/lib.sh"
start_pulse
"$@"
