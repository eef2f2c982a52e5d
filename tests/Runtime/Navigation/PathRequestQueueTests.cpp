/*
 * Drives a queue of path searches that are spread over several updates. A request is submitted and
 * gets a handle, update() spends an iteration budget on the waiting searches, statusOf() reports
 * how far a request has come, and takeResult() hands its path over once. On the fixture's 8 x 8
 * grid a search along a row gives a straight path of eight polygons. The last test covers a hash
 * grid that stores boxes by cell and collects their ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Navigation/Core/PathRequestQueue.h"
#include "tests/Runtime/Navigation/support/NavTestMesh.h"

using namespace navtest;
using namespace navtiles;

namespace
{
class QueueScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.cellsPerTile = 8;
        mesh = loadGrid(grid, 1, 1);
        ASSERT_TRUE(queue.init(256, 4096, mesh.get()));
    }

    dtPolyHandle cell(int x, int z) const { return gridCell(*mesh, grid, x, z); }

    uint32_t submitAcross(int row)
    {
        return queue.submit(cell(0, row), cell(7, row), Vector3f(0.5f, 0, row + 0.5f), Vector3f(7.5f, 0, row + 0.5f), filter, false);
    }

    GridLayout grid;
    MeshPtr mesh;
    dtPathRequestQueue queue;
    dtQueryFilter filter;
};
}  // namespace

TEST_F(QueueScene, EightRequestsAtOnce)
{
    std::vector<uint32_t> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(submitAcross(i));
    // Handle 0 means refused, so none of the eight may be 0. The ninth request finds no free slot
    // and does get 0.
    EXPECT_EQ(0u, std::count(handles.begin(), handles.end(), 0u));
    EXPECT_EQ(0u, submitAcross(0));
    EXPECT_EQ(0u, queue.statusOf(handles[0]));  // not started
    EXPECT_EQ(NAV_FAILURE, queue.statusOf(12345));
}

TEST_F(QueueScene, ResultsAreKeptForTwoUpdates)
{
    const uint32_t same = queue.submit(cell(2, 2), cell(2, 2), Vector3f(2.5f, 0, 2.5f), Vector3f(2.5f, 0, 2.5f), filter, false);
    queue.update(100);
    EXPECT_EQ(NAV_SUCCESS, queue.statusOf(same));
    queue.update(100);
    queue.update(100);
    EXPECT_EQ(NAV_SUCCESS, queue.statusOf(same));
    queue.update(100);
    EXPECT_EQ(NAV_FAILURE, queue.statusOf(same));  // freed on the third update after finishing

    const uint32_t across = submitAcross(3);
    queue.update(100);
    ASSERT_EQ(NAV_SUCCESS, queue.statusOf(across));
    dtPolyHandle path[16];
    int count = 0;
    uint32_t snapshot = 0;
    EXPECT_EQ(NAV_SUCCESS, queue.takeResult(across, path, &count, &snapshot, nullptr, 16));
    EXPECT_EQ(8, count);
    EXPECT_EQ(mesh->changeCounter(), snapshot);
    EXPECT_EQ(NAV_FAILURE, queue.takeResult(across, path, &count, &snapshot, nullptr, 16));
}

TEST_F(QueueScene, ABudgetSpentInASlotResumesThere)
{
    std::vector<uint32_t> handles;
    for (int i = 0; i < 5; ++i)
        handles.push_back(submitAcross(0));  // equal searches, equal iteration counts
    // Measure one search, then give a budget that finishes slots 0-2 and stops inside slot 3.
    QueryPtr probe(dtCreateNavMeshQuery(mesh.get(), 4096));
    probe->beginPathSearch(cell(0, 0), cell(7, 0), Vector3f(0.5f, 0, 0.5f), Vector3f(7.5f, 0, 0.5f), &filter);
    int iterations = 0;
    ASSERT_EQ(NAV_SUCCESS, probe->continuePathSearch(1000, &iterations));
    // Half of at least 4 iterations is enough to start the search in slot 3 but too few to finish
    // it.
    ASSERT_GE(iterations, 4);
    // If one search takes 8 iterations, this budget is 28: slots 0 to 2 use 24 and slot 3 gets 4.
    // The next update brings 8 - 4 = 4, just what slot 3 still needs, so nothing is left for slot
    // 4.
    queue.update(3 * iterations + iterations / 2);
    EXPECT_EQ(NAV_SUCCESS, queue.statusOf(handles[2]));
    EXPECT_EQ(NAV_IN_PROGRESS, queue.statusOf(handles[3]));
    EXPECT_EQ(0u, queue.statusOf(handles[4]));
    queue.update(iterations - iterations / 2);  // served first: slot 3 finishes, slot 4 is not reached
    EXPECT_EQ(NAV_SUCCESS, queue.statusOf(handles[3]));
    EXPECT_EQ(0u, queue.statusOf(handles[4]));

    // Invalidating a request in progress makes its result stale.
    queue.update(1000);
    ASSERT_EQ(NAV_SUCCESS, queue.statusOf(handles[4]));
    for (int i = 0; i < 3; ++i)
        queue.update(1000);  // frees the finished slots
    const uint32_t late = submitAcross(5);
    // A budget of 2 starts the search without finishing it, because the request has to be in
    // progress when it is invalidated.
    queue.update(2);
    ASSERT_EQ(NAV_IN_PROGRESS, queue.statusOf(late));
    queue.invalidate(late);
    queue.update(1000);
    ASSERT_EQ(NAV_SUCCESS, queue.statusOf(late));
    dtPolyHandle path[16];
    int count = 0;
    // Starts at 1 so that the 0 expected below must have been written by takeResult. The
    // invalidated search still succeeds and delivers a path; the snapshot of 0 is what marks it as
    // stale.
    uint32_t snapshot = 1;
    ASSERT_EQ(NAV_SUCCESS, queue.takeResult(late, path, &count, &snapshot, nullptr, 16));
    EXPECT_EQ(0u, snapshot);
}

TEST_F(QueueScene, DebugSnapshotCopiesTheSearch)
{
    const uint32_t request = queue.submit(cell(0, 0), cell(3, 0), Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 0.5f), filter, true);
    queue.update(100);
    dtPolyHandle path[8];
    int count = 0;
    uint32_t snapshot = 0;
    // Filled because the request was submitted with true as its last argument. The caller owns the
    // snapshot and has to destroy it, as the end of the test does.
    dtPathSearchSnapshot* debug = nullptr;
    ASSERT_EQ(NAV_SUCCESS, queue.takeResult(request, path, &count, &snapshot, &debug, 8));
    ASSERT_NE(nullptr, debug);
    EXPECT_GE(debug->nodeCount, 4);
    int roots = 0;
    for (int i = 0; i < debug->nodeCount; ++i)
        roots += debug->parents[i] == -1;
    EXPECT_GE(roots, 1);
    dtDestroyPathSearchSnapshot(debug);
}

TEST(CellHashGrid, FindsBoxesOnceAndNothingOutside)
{
    dtCellHashGrid grid;
    ASSERT_TRUE(grid.init(64));
    grid.restart(1, 1);
    // The box is stored in six cells, 0 to 2 by 0 to 1, yet a query over all of them has to return
    // its id just once.
    const float wide[] = {0.5f, 0.5f, 2.5f, 1.5f};  // 3 x 2 cells
    grid.insertBox(7, wide);
    const float small[] = {5.2f, 5.2f, 5.4f, 5.4f};
    grid.insertBox(9, small);

    uint16_t ids[8];
    const float all[] = {0, 0, 3, 2};
    ASSERT_EQ(1, grid.collectIds(all, ids, 8, 0));
    EXPECT_EQ(7, ids[0]);
    const float single[] = {5.1f, 5.1f, 5.9f, 5.9f};
    ASSERT_EQ(1, grid.collectIds(single, ids, 8, 3));
    EXPECT_EQ(9, ids[0]);
    const float outside[] = {20, 20, 30, 30};
    EXPECT_EQ(0, grid.collectIds(outside, ids, 8, 0));
    const float everything[] = {-10, -10, 10, 10};
    EXPECT_EQ(2, grid.collectIds(everything, ids, 8, 0));
    EXPECT_EQ(1, grid.collectIds(everything, ids, 1, 3));
    EXPECT_EQ(9, ids[0]);  // walking down from the high corner meets the far box first

    // A full pool drops the rest of a box.
    dtCellHashGrid tiny;
    ASSERT_TRUE(tiny.init(2));
    tiny.restart(1, 1);
    // The box needs six entries and the pool holds two, so cell (2,1), which the query below
    // covers, is never stored.
    tiny.insertBox(1, wide);
    const float lastCells[] = {2, 1, 3, 2};
    EXPECT_EQ(0, tiny.collectIds(lastCells, ids, 8, 0));
}
