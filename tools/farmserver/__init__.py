"""A small game server speaking the game's wire protocol, written apart from
the client's codec so that each checks the other."""
