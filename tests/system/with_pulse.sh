#!/usr/bin/env bash
# Runs a command with a private sound server of its own (PULSE_SERVER points to it):
# with_pulse.sh [--server pulseaudio|pipewire RATE] COMMAND... (PulseAudio at 12000 Hz
# without --server). The command finds the rate in DALMIRE_SERVER_RATE.
source "$(dirname "$0")/lib.sh"
kind=pulseaudio
rate=12000
if [ "${1:-}" = --server ]; then
  kind=$2
  rate=$3
  shift 3
fi
start_sound_server "$kind" "$rate"
DALMIRE_SERVER_RATE=$rate "$@"
