#!/usr/bin/python3
"""Starts the screen reader Orca in this process, as its own command /usr/bin/orca does, with
its preferences in a folder of their own and its debug log in a file.

Orca's command refuses to start while another process of the same user is called "orca", and
with --replace it kills every such process: two runs of the test at the same time (two build
trees, two checkouts) would stop each other, and a user's own Orca would be killed. Started here,
under the interpreter's name, this Orca neither looks for others nor can be found by them.
Usage: start_orca.py <preferences folder> <debug log>
"""

import sys

from orca import debug

debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[2], "w")

from orca import orca  # noqa: E402  (after the debug log is set up, as the command does)

manager = orca.getSettingsManager()
manager.activate(sys.argv[1], {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
