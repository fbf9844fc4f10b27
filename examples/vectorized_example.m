% VECTORIZED_EXAMPLE  A fitness function that scores many chromosomes in one call.
%
% With 'vectorized' 'on', tarnel calls the fitness function once for every evaluation step
% with a matrix holding one column per chromosome (length rows), and takes one value per
% column back. Calls into MATLAB or Octave are then few, and the results are the same, bit
% for bit, as with one call per chromosome.

global column_calls
column_calls = 0;
config = {'defaults',          '';
          'datatype',          'real';
          'length',            6;
          'population',        50;
          'generations',       40;
          'normalisation',     'reverse';
          'seed',              3;
          'progress_interval', 0};

% One chromosome per call: x is a column.
[best1, record1, fval1] = tarnel(@(x) sum((x - 0.25) .^ 2), [config; {'vectorized', 'off'}]);

% Every chromosome of a step in one call: X has one column per chromosome, and the sum runs
% down the columns (sum(..., 1)), giving a row of values.
[best2, record2, fval2] = tarnel('sphere_columns', [config; {'vectorized', 'on'}]);

fprintf('one call per chromosome: f(best) = %.6g; vectorised: f(best) = %.6g in %d calls\n', ...
        fval1, fval2, column_calls);
assert(isequal(best1, best2) && isequal(record1, record2), 'the vectorised run gave another result');
% The initial pool, then one step per generation.
assert(column_calls > 0 && column_calls <= 41, 'vectorised fitness was called %d times', column_calls);
assert(fval2 < record2(1, 2), 'the run did not improve');
