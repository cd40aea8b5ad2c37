import sys

from casoru_mcp.server import main

sys.exit(main())
