#!/bin/sh
# Renders the PNG files the program loads by name from their SVG sources:
# device icons at 2x (48 -> 96 px) and the 256 px application icon.
set -eu
cd "$(dirname "$0")"
for svg in *_device_*.svg; do
  rsvg-convert -w 96 -h 96 "$svg" -o "../${svg%.svg}.png"
done
rsvg-convert -w 256 -h 256 ../../app_icon.svg -o ../../app_icon.png
