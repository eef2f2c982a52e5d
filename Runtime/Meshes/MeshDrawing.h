#pragma once

class ChannelAssignments;
class Mesh;
class VBO;

// Draws one submesh of the mesh from its vertex buffer: the index is clamped to the last submesh, and
// the submesh's index range, topology and vertex range go to the buffer. A mesh without submeshes draws
// nothing.
void DrawVBOSubset(VBO& buffer, const Mesh& mesh, const ChannelAssignments& channels, int submesh);
