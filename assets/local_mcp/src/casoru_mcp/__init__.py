"""CaSORU's MCP server for this computer: device tools over streamable HTTP.

Standard library only, so that it installs without fetching anything.
"""

__version__ = "1.0.0"
