"""Prices the example portfolio across a local Dask cluster of two worker
processes, every listener on 127.0.0.1 (the scheduler, the workers, their
nannies and, where the dashboard is installed, every dashboard), and prints
the rows and the addresses the cluster reports.

    PYTHONPATH=build/default/python python3 examples/dask_portfolio.py

The worker processes start from this script, so it must be a script with
the `__main__` guard below: each worker imports the main module again, and
without the guard it would start a cluster of its own.
"""

import pathlib
import sys

import dask.dataframe as dd
from distributed import Client, LocalCluster

import belvane.dask

HERE = pathlib.Path(__file__).resolve().parent


def local_cluster():
    """Two worker processes, one thread each, reachable only from this
    machine. Port 0 takes any free port."""
    return LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0")


def reported_addresses(client):
    """Every address the cluster reports it listens on: the scheduler, each
    worker and its nanny, and the dashboards that are served."""
    info = client.scheduler_info()
    out = [info["address"]]
    host = info["address"].split("://")[-1].rsplit(":", 1)[0]
    out += [f"{host}:{port}" for port in info.get("services", {}).values()]
    for address, worker in info["workers"].items():
        out += [address, worker["nanny"]]
        out += [f"{worker['host']}:{port}" for port in worker.get("services", {}).values()]
    return out


def main(path=HERE / "portfolio.csv"):
    with local_cluster() as cluster, Client(cluster) as client:
        # Every field as text, read as the batch reads it (and no dtype
        # guessed from the first rows, where an empty date column looks
        # numeric).
        bonds = dd.read_csv(path, dtype=str)
        priced = belvane.dask.analytics(bonds).compute()
        print(priced[["ID", "clean price", "status message"]].to_string(index=False))
        for address in reported_addresses(client):
            print("listening on", address)


if __name__ == "__main__":
    main(*sys.argv[1:])
