#!/usr/bin/env python3
# Generates the synthetic monthly inflow and evaporation series of the reservoir demo.
#
# Inflow: a seasonal lognormal AR(1) model. For calendar month m with mean MEAN[m] and
# coefficient of variation CV[m], the log-flow has standard deviation s = sqrt(ln(1 + CV^2))
# and mean ln(MEAN) - s^2/2, so the flow itself has the given mean and CV. A standard normal
# state z follows z' = RHO z + sqrt(1 - RHO^2) e with e ~ N(0, 1), and the month's inflow
# is exp(mean + s z'). Evaporation: a fixed seasonal volume per calendar month times
# (1 + 0.1 e), never below 0. Units: hm3 (million cubic metres) per month.
#
# Output: inflow.csv and evaporation.csv, 12 lines (January ... December) of YEARS values
# (one column a year), so that a matrix read from them runs month after month in
# column-major order and has one row per calendar month.
#
# Run: python3 make_series.py   (the same seed always gives the same files)
import math
import random
import sys

SEED = 1981
YEARS = 45
RHO = 0.55
MEAN = [22.0, 25.0, 40.0, 70.0, 85.0, 55.0, 30.0, 18.0, 14.0, 16.0, 20.0, 23.0]
CV = [0.45, 0.45, 0.40, 0.35, 0.35, 0.40, 0.50, 0.55, 0.60, 0.60, 0.55, 0.50]
EVAPORATION = [0.4, 0.6, 1.0, 1.6, 2.3, 3.0, 3.4, 3.1, 2.2, 1.3, 0.6, 0.4]


def main(directory="."):
    rng = random.Random(SEED)
    inflow = [[0.0] * YEARS for _ in range(12)]
    evaporation = [[0.0] * YEARS for _ in range(12)]
    z = rng.gauss(0.0, 1.0)
    for year in range(YEARS):
        for m in range(12):
            z = RHO * z + math.sqrt(1.0 - RHO * RHO) * rng.gauss(0.0, 1.0)
            s = math.sqrt(math.log(1.0 + CV[m] ** 2))
            mu = math.log(MEAN[m]) - s * s / 2.0
            inflow[m][year] = math.exp(mu + s * z)
            evaporation[m][year] = max(0.0, EVAPORATION[m] * (1.0 + 0.1 * rng.gauss(0.0, 1.0)))
    for name, table in (("inflow.csv", inflow), ("evaporation.csv", evaporation)):
        with open(f"{directory}/{name}", "w") as f:
            for row in table:
                f.write(",".join(f"{v:.3f}" for v in row) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
